#pragma once
#include "base/Clock.h"

namespace vt {

// One chart bucket of a machine metric, in the unit of the metric's machine column.
struct HistoryPoint {
    Date time;        // the bucket's start
    double value = 0;  // average of the bucket's minute or hour averages
    double peak = 0;   // largest minute or hour peak in the bucket: the largest single sample
    bool operator==(const HistoryPoint&) const = default;
};

}  // namespace vt

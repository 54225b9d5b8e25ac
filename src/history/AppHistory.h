#pragma once
#include <string>
#include <vector>

namespace vt {

// One app's use of a metric over a span, in the unit of the metric's app column.
struct AppHistory {
    std::string id;  // the app's AppUsage::id
    std::string name;
    double average = 0;  // over every recorded minute or hour of the span; time without the app counts 0
    double peak = 0;     // its largest minute or hour value
    std::vector<double> series;  // its average per bucket of the span, oldest first; 0 where it has no row
    bool operator==(const AppHistory&) const = default;
};

}  // namespace vt

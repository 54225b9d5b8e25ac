#pragma once
#include <string>
#include <utility>
#include <vector>

namespace vt {

// Data moved today (since local midnight) and over the last seven days, in bytes. All zero until the
// first answer, and when nothing is recorded.
struct HistoryTotals {
    double diskWrittenToday = 0;
    double netInToday = 0;
    double netOutToday = 0;
    double netIn7 = 0;
    double netOut7 = 0;
    std::vector<std::pair<std::string, double>> appDiskToday;  // (name, bytes): the five that wrote most
    bool operator==(const HistoryTotals&) const = default;
};

}  // namespace vt

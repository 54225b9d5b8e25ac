#pragma once
// Figures over a benchmark's rounds or samples, by nearest rank: the value below which the share `p` of
// them lie, so a median of an odd count is its middle value and the spread is read from the same list.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vt::bench {

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

inline double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

// A ratio with its spread over the rounds: on a shared machine one round's figure moves a good deal.
inline std::string spread(const std::vector<double>& v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.2f (median of %zu rounds, quartiles %.2f–%.2f)", median(v), v.size(),
                  percentile(v, 0.25), percentile(v, 0.75));
    return buf;
}

}  // namespace vt::bench

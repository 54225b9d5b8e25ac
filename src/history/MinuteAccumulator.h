#pragma once
// Running sums of the clock minute being recorded: a sample costs only additions, and the minute
// becomes one machine row and one row per app when it is written.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "history/MinuteSample.h"

namespace vt {

struct MinuteAccumulator {
    struct AppSums {
        std::string name;  // of the app's first sample in the minute
        double cpu = 0, mem = 0, energy = 0, disk = 0, diskW = 0, net = 0, gpu = 0;
    };

    int64_t minute = 0;  // Unix minute being accumulated; 0 before the first sample
    int64_t count = 0;   // samples folded into it
    // Per metric, in Metric order; absent when no sample of the minute had the metric (battery).
    std::array<std::optional<double>, allMetrics.size()> sums{}, peaks{};
    std::unordered_map<std::string, AppSums> apps;
    double diskW = 0, netIn = 0, netOut = 0, power = 0;
    int64_t powerN = 0;  // samples that had a power reading

    // The Unix minute a sample belongs to.
    static int64_t minuteOf(Date time);

    // Adds a sample to the current minute and makes its minute the current one. The caller writes
    // the pending minute first when the sample belongs to another.
    void fold(MinuteSample&& s);
    // Adds the samples of `other`, another part of the same minute, as if each had been folded here; the
    // minute becomes `other`'s when none is pending. Names already here stay.
    void merge(MinuteAccumulator&& other);
    // Empties the sums; `minute` stays.
    void reset();

    // Row values of the pending minute (count must be at least 1).
    std::optional<double> average(Metric m) const;
    std::optional<double> peak(Metric m) const;
    std::optional<double> powerAverage() const;
};

}  // namespace vt

#pragma once
// One plan-limit window of a coding agent (the five-hour session window or the week) and the pace
// projections the agents page draws from it.
#include <chrono>
#include <cstdint>
#include <optional>

#include "base/Clock.h"

namespace vt {

struct UsageWindow {
    double usedPercent = 0;                // 0-100
    std::optional<Date> resetsAt;          // when the window resets
    std::optional<int64_t> windowMinutes;  // 300 for the session window, 10080 for the week

    // The window in effect at `now`: once the reset time has come, nothing is used and the next reset
    // is unknown.
    UsageWindow current(Date now = std::chrono::system_clock::now()) const;
    // The fraction 0-1 of the window that has passed; absent without a reset time or a length.
    std::optional<double> elapsed(Date now = std::chrono::system_clock::now()) const;
    // When the limit is reached if usage keeps the average rate it has had since the window began;
    // absent when that is not before the reset, or when too little of the window has passed to tell.
    std::optional<Date> runsOut(Date now = std::chrono::system_clock::now()) const;

    bool operator==(const UsageWindow&) const = default;
};

}  // namespace vt

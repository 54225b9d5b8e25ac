#include "records/UsageWindow.h"

#include <algorithm>
#include <cmath>

namespace vt {
namespace {

// Taken apart in floating point when the two lie too far apart for a Date's count of nanoseconds.
double secondsBetween(Date from, Date to) {
    int64_t nanos = 0;
    if (!__builtin_sub_overflow(to.time_since_epoch().count(), from.time_since_epoch().count(), &nanos))
        return std::chrono::duration<double>(Date::duration(nanos)).count();
    return unixSeconds(to) - unixSeconds(from);
}

// The window's length and how much of it has passed at `now`, both in seconds (the part passed is
// unclamped: negative before the window, beyond the length after the reset). Lengths are taken in
// floating point, so no window length overflows.
struct Progress {
    double length;
    double passed;
};

std::optional<Progress> progress(const UsageWindow& w, Date now) {
    if (!w.resetsAt || !w.windowMinutes || *w.windowMinutes <= 0) return std::nullopt;
    double length = static_cast<double>(*w.windowMinutes) * 60.0;
    return Progress{length, length - secondsBetween(now, *w.resetsAt)};
}

}  // namespace

UsageWindow UsageWindow::current(Date now) const {
    if (resetsAt && *resetsAt <= now) return UsageWindow{0, std::nullopt, windowMinutes};
    return *this;
}

std::optional<double> UsageWindow::elapsed(Date now) const {
    auto p = progress(*this, now);
    if (!p) return std::nullopt;
    return std::clamp(p->passed / p->length, 0.0, 1.0);
}

std::optional<Date> UsageWindow::runsOut(Date now) const {
    auto p = progress(*this, now);
    if (!p || !(p->passed >= 0)) return std::nullopt;
    // The first 5 percent of a window say too little about its pace. Compared as passed × 20 against
    // the length so that exactly 5 percent is not lost to rounding.
    if (p->passed < p->length && !(p->passed * 20 > p->length)) return std::nullopt;
    if (!(usedPercent > 1)) return std::nullopt;
    double rate = usedPercent / p->passed;  // percent per second since the window began
    if (!(rate > 0) || !std::isfinite(rate)) return std::nullopt;
    double ahead = (100.0 - usedPercent) / rate;  // seconds from now
    double beforeReset = secondsBetween(now, *resetsAt);
    if (!std::isfinite(ahead) || !(ahead < beforeReset)) return std::nullopt;
    // A window of absurd length can put the moment beyond what a Date holds.
    if (!(unixSeconds(now) + ahead > -9e9)) return std::nullopt;
    return now + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(ahead));
}

}  // namespace vt

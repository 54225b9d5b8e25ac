#include "history/RecordedTime.h"

#include <algorithm>
#include <cmath>

namespace vt {
namespace {

double dateOf(const Clock& clock) {
    const double d = unixSeconds(clock.now());
    return std::isfinite(d) ? d : 0;
}

}  // namespace

int64_t wholeSeconds(double unix) {
    return std::isfinite(unix) && std::abs(unix) < 9e15 ? static_cast<int64_t>(std::floor(unix)) : 0;
}

double RecordedTime::moved(double from, double to) {
    const double by = to - from;
    return std::isfinite(by) && std::abs(by) > agree ? by : 0;
}

void RecordedTime::anchor(double at, double boot) {
    at_ = at;
    boot_ = boot;
}

void RecordedTime::start(int64_t newest, const Clock& clock) {
    std::lock_guard lock(mutex_);
    newest_ = written_ = newest;
    const double date = dateOf(clock), boot = clock.sinceBoot();
    // A date before the newest time recorded is no more certain than one after it: a clock that starts
    // behind, or a history recorded under a date set ahead.
    if (newest <= 0 || std::abs(date - static_cast<double>(newest)) <= agree || clock.synchronized())
        anchor(date, boot);
    else
        anchor(static_cast<double>(newest), boot);
}

RecordedTime::Reading RecordedTime::observe(const Clock& clock, double date) {
    std::lock_guard lock(mutex_);
    const double now = dateOf(clock), boot = clock.sinceBoot();
    double passed = at_ + std::max(0.0, boot - boot_);
    if (std::abs(now - passed) <= agree || clock.synchronized()) {
        anchor(now, boot);
        passed = now;
    }
    // A date behind the time that really passed prunes against itself: the newest time recorded, which
    // that time may run on from, may have been recorded under a date set ahead.
    return Reading{now, std::min(now, passed), std::abs(date - passed) <= agree};
}

RecordedTime::Reading RecordedTime::observe(const Clock& clock) { return observe(clock, dateOf(clock)); }

void RecordedTime::wrote(int64_t t, bool believed, double proven) {
    std::lock_guard lock(mutex_);
    if (believed) {
        newest_ = std::max(newest_, t + 60);
        written_ = std::max(written_, t + 60);
    }
    newest_ = std::max(newest_, wholeSeconds(proven));
}

int64_t RecordedTime::newest() const {
    std::lock_guard lock(mutex_);
    return newest_;
}

bool RecordedTime::behind(int64_t t) const {
    std::lock_guard lock(mutex_);
    return t + 60 <= written_;
}

}  // namespace vt

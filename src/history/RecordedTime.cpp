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

void RecordedTime::anchor(double at, double boot) {
    at_ = at;
    boot_ = boot;
}

void RecordedTime::start(int64_t newest, const Clock& clock) {
    std::lock_guard lock(mutex_);
    newest_ = newest;
    const double date = dateOf(clock), boot = clock.sinceBoot();
    // A date before the newest time recorded is no more certain than one after it: a clock that starts
    // behind, or a history recorded under a date set ahead.
    if (newest <= 0 || std::abs(date - static_cast<double>(newest)) <= agree || clock.synchronized()) {
        mode_ = Mode::agreed;
        anchor(date, boot);
        return;
    }
    mode_ = Mode::following;
    anchor(static_cast<double>(newest), boot);
}

RecordedTime::Reading RecordedTime::observe(const Clock& clock) {
    std::lock_guard lock(mutex_);
    const double date = dateOf(clock), boot = clock.sinceBoot();
    const double proven = at_ + std::max(0.0, boot - boot_);
    if (std::abs(date - proven) <= agree || clock.synchronized()) {
        mode_ = Mode::agreed;
        anchor(date, boot);
        return Reading{date, date, 0, true};
    }
    // A date behind the proven time prunes against itself: the newest time recorded, which the proven time
    // runs on from, may have been recorded under a date set ahead.
    if (mode_ == Mode::following) return Reading{std::min(date, proven), date, 0, false};
    // A believed date stepped away: minutes go on with the time that really passed.
    mode_ = Mode::stepped;
    return Reading{proven, proven, date - proven, true};
}

void RecordedTime::wrote(int64_t t, bool believed, double proven) {
    std::lock_guard lock(mutex_);
    if (believed) newest_ = std::max(newest_, t + 60);
    newest_ = std::max(newest_, wholeSeconds(proven));
}

int64_t RecordedTime::newest() const {
    std::lock_guard lock(mutex_);
    return newest_;
}

bool RecordedTime::mayReplace(int64_t t) const {
    std::lock_guard lock(mutex_);
    return t + 60 >= newest_;
}

}  // namespace vt

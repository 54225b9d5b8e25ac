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

void RecordedTime::anchor(double date, double boot) {
    mode_ = Mode::agreed;
    at_ = date;
    boot_ = boot;
}

void RecordedTime::start(int64_t newest, const Clock& clock) {
    newest_ = newest;
    const double date = dateOf(clock), boot = clock.sinceBoot();
    // A date at or before the newest time recorded is taken as it is: it can only prune less, and the
    // minutes it stamps replace none before the newest.
    if (newest <= 0 || date <= static_cast<double>(newest) + agree || clock.synchronized()) {
        anchor(date, boot);
        return;
    }
    mode_ = Mode::catchingUp;
    at_ = static_cast<double>(newest);
    boot_ = boot;
}

RecordedTime::Reading RecordedTime::observe(const Clock& clock) {
    const double date = dateOf(clock), boot = clock.sinceBoot();
    const double passed = std::max(0.0, boot - boot_);
    const double believed = at_ + passed * (mode_ == Mode::catchingUp ? catchUp : 1);
    if (std::abs(date - believed) <= agree || (mode_ == Mode::catchingUp && believed >= date) ||
        clock.synchronized()) {
        anchor(date, boot);
        return Reading{date, 0, true};
    }
    if (mode_ == Mode::catchingUp) return Reading{believed, 0, false};
    // The date stepped away: the believed time runs on from the last date believed, on the boot clock.
    mode_ = Mode::stepped;
    return Reading{believed, date - believed, true};
}

void RecordedTime::wrote(int64_t t) { newest_ = std::max(newest_, t + 60); }

}  // namespace vt

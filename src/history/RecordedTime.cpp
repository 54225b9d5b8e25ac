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

void RecordedTime::bound(int64_t written) {
    written_ = written;
    kept_ = std::max(kept_, written);
    newest_ = std::max(newest_, written);
}

void RecordedTime::start(int64_t newest, const Clock& clock) {
    std::lock_guard lock(mutex_);
    newest_ = written_ = kept_ = newest;
    writtenFrame_.reset();
    const double date = dateOf(clock), boot = clock.sinceBoot();
    const bool synced = clock.synchronized();
    // A run that stops writes the minute under way and leaves its end as the newest time.
    const bool within = newest > 0 && static_cast<double>(newest) > date && static_cast<double>(newest) - date <= 60;
    resumed_ = within ? newest - 60 : -1;
    // A date before the newest time recorded is no more certain than one after it: a clock that starts
    // behind, or a history recorded under a date set ahead.
    if (newest <= 0 || std::abs(date - static_cast<double>(newest)) <= agree || synced) {
        anchor(date, boot);
        vouched_ = synced;
        if (synced && static_cast<double>(newest) > date + agree) {
            // A time server proves the history's newest time still to come: it was recorded under a date
            // ahead. Its rows stay; today's minutes are not held back for them.
            newest_ = written_ = wholeSeconds(date);
        } else if (!synced && newest > 0) {
            // The history was last recorded under the date this run starts with, right or not.
            writtenFrame_ = frameOf(date, boot);
        }
    } else {
        anchor(static_cast<double>(newest), boot);
        vouched_ = false;
    }
}

RecordedTime::Reading RecordedTime::read(const Clock& clock, double date, bool ask) {
    std::lock_guard lock(mutex_);
    const double now = dateOf(clock), boot = clock.sinceBoot();
    double passed = at_ + std::max(0.0, boot - boot_);
    const bool agrees = std::abs(now - passed) <= agree;
    const bool synced = (!agrees || (ask && !vouched_)) && clock.synchronized();
    if (agrees || synced) {
        anchor(now, boot);
        vouched_ = vouched_ || synced;
        passed = now;
    }
    // A date behind the time that really passed prunes against itself: the newest time recorded, which
    // that time may run on from, may have been recorded under a date set ahead.
    const bool believed = std::abs(date - passed) <= agree;
    return Reading{now, std::min(now, passed), believed, believed && vouched_};
}

RecordedTime::Reading RecordedTime::observe(const Clock& clock, double date) { return read(clock, date, false); }

RecordedTime::Reading RecordedTime::observe(const Clock& clock) { return read(clock, dateOf(clock), true); }

void RecordedTime::found(int64_t newest) {
    std::lock_guard lock(mutex_);
    if (newest <= written_) return;
    bound(newest);
    writtenFrame_.reset();
}

void RecordedTime::wrote(int64_t t, bool believed, bool vouched, double frame, double proven) {
    std::lock_guard lock(mutex_);
    if (t > resumed_) resumed_ = -1;
    if (believed && t + 60 > written_) {
        bound(t + 60);
        writtenFrame_ = vouched ? std::nullopt : std::optional(frame);
    } else if (believed && vouched) {
        writtenFrame_.reset();  // everything before a date a time server keeps stays where it is
    }
    newest_ = std::max(newest_, wholeSeconds(proven));
}

void RecordedTime::follow(double frame, const Clock& clock) {
    std::lock_guard lock(mutex_);
    if (!writtenFrame_) return;
    const double by = moved(*writtenFrame_, frame);
    if (by == 0) return;
    written_ = wholeSeconds(static_cast<double>(written_) + by);
    writtenFrame_ = frame;
    // Kept for the next start: what surely passed is no later than the date put back, nor than the
    // time the proven one runs on from.
    if (by < 0) {
        const double passed = at_ + std::max(0.0, clock.sinceBoot() - boot_);
        newest_ = std::max(written_, wholeSeconds(std::min(dateOf(clock), passed)));
    }
}

int64_t RecordedTime::newest() const {
    std::lock_guard lock(mutex_);
    return newest_;
}

bool RecordedTime::behind(int64_t t) const {
    std::lock_guard lock(mutex_);
    return t + 60 <= written_;
}

int64_t RecordedTime::kept() const {
    std::lock_guard lock(mutex_);
    return kept_;
}

bool RecordedTime::resumed(int64_t t) const {
    std::lock_guard lock(mutex_);
    return t == resumed_;
}

}  // namespace vt

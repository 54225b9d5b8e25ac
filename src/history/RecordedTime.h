#pragma once
// The time the history believes it is: what it stamps minutes with, rolls up and prunes against, and
// serves rows up to. A wrong date (a hardware clock on local time at boot, one set ahead by months, a
// resumed virtual machine) must neither make stored rows look old enough to delete nor write minutes
// over the ones already kept, so the history believes the date only while it agrees with time that
// really passed.
//
// Within a run that time is the boot clock, counted on from the last date believed. A date that steps
// away from it is believed again once the kernel says a time server vouches for it, or once it is put
// back; until then minutes are stamped with the boot clock's time and nothing moves towards pruning
// faster than that clock runs.
//
// Across a restart nothing tells how long the computer was off: a date past the newest time recorded
// could be a night switched off or a clock set a year ahead. The believed time then starts from the
// newest time recorded and catches up with the date `catchUp` times as fast as the boot clock runs, so
// a month switched off is caught up within a day and a wrong date never prunes in minutes. Minutes
// recorded meanwhile carry the date but are not believed: they replace no stored minute, and the
// queries serve nothing past the believed time.
#include <cstdint>

#include "base/Clock.h"

namespace vt {

class RecordedTime {
public:
    // A date within this of the believed time is no step: a small correction, a restart within the
    // minute.
    static constexpr double agree = 60;
    // How much faster than the boot clock the believed time closes the gap to a date past the newest
    // recorded time after a restart: a month within a day.
    static constexpr double catchUp = 32;

    // What a sample read now counts as.
    struct Reading {
        double believed = 0;  // the believed time now, Unix seconds
        double shift = 0;     // what to take off the sample's date to stamp it with believed time
        bool stampBelieved = true;  // whether the stamp is a believed time (else a date not yet believed)
    };

    // At the opening: `newest` is the end of the newest believed minute kept (0 when none is known).
    void start(int64_t newest, const Clock& clock);
    // Brings the believed time up to the clock's readings; asks the kernel about the date only when it
    // disagrees.
    Reading observe(const Clock& clock);

    // A minute starting at `t` was written with a believed stamp.
    void wrote(int64_t t);
    // The end of the newest believed minute written; 0 when none is known.
    int64_t newest() const { return newest_; }
    // Whether a minute starting at `t` with a believed stamp may replace a stored one: only the newest
    // minute again (a restart within it) or a later one, never one before it.
    bool mayReplace(int64_t t) const { return t + 60 >= newest_; }

private:
    enum class Mode { agreed, stepped, catchingUp };
    void anchor(double date, double boot);

    Mode mode_ = Mode::agreed;
    double at_ = 0;    // believed time at the anchor
    double boot_ = 0;  // boot clock at the anchor
    int64_t newest_ = 0;
};

}  // namespace vt

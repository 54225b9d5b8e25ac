#pragma once
// What the history measures time by. A wrong date (a hardware clock on local time at boot, one set ahead
// by months, a resumed virtual machine, a program started under a clock of its own, an offline board
// whose saved clock starts behind) must never make stored rows look old enough to delete, nor write
// minutes over the ones already kept; a right one must show today as today from the first minute,
// whether or not a time server has answered yet.
//
// So two times are kept apart. The proven time is one that has surely passed: rows are pruned against it
// alone. It is the date while the date is believed: while it runs on as time really passes from a date
// believed before, or the kernel vouches that a time server keeps it. The battery-backed hardware clock
// vouches for nothing: Linux set the date from it, so the two agree on a wrong date as readily as on a
// right one. Otherwise the proven time runs on the boot clock from the last date believed, or, after a
// restart, from the newest time recorded: nothing tells how long the computer was off, and a date past
// that could be a night switched off or a clock set a year ahead. Rows past their time then stay a while
// longer, which loses nothing; early pruning would.
//
// The stamp is what minutes are recorded with. It is the date, except while a date believed a moment ago
// has stepped away: then minutes are stamped with the proven time, so those of a clock set a year ahead
// land where they belong. After a restart under a date that nothing vouches for, ahead of the newest time
// recorded or behind it, minutes carry the date wherever it goes, until it agrees with the proven time
// (the person sees it, and once they put it right it is right): they are not believed, so they replace no
// stored minute.
#include <cstdint>
#include <mutex>

#include "base/Clock.h"

namespace vt {

// A time in Unix seconds rounded down to whole seconds; 0 for one that is not finite or past any date.
int64_t wholeSeconds(double unix);

class RecordedTime {
public:
    // A date within this of the proven time agrees with it: a small correction, a restart within the
    // minute.
    static constexpr double agree = 60;

    // What a sample read now counts as.
    struct Reading {
        double proven = 0;      // a time that has surely passed, Unix seconds
        double stamp = 0;       // what to stamp the sample with, Unix seconds
        double shift = 0;       // what to take off the sample's date to stamp it
        bool believed = true;   // whether the stamp is a time that has surely passed
    };

    // At the opening, before anything else: `newest` is the latest time known to have passed when the
    // history last recorded (0 when none is known).
    void start(int64_t newest, const Clock& clock);
    // Brings both times up to the clock's readings; asks the kernel about the date only when it disagrees
    // with the proven time. Any thread: a sample is stamped where it is taken in.
    Reading observe(const Clock& clock);

    // A minute starting at `t` was written; `believed` when its stamp was. `proven` is the reading's.
    void wrote(int64_t t, bool believed, double proven);
    // The latest time known to have passed: the end of the newest believed minute written, or the proven
    // time at a write when that is later; 0 when none is known.
    int64_t newest() const;
    // Whether a minute starting at `t` with a believed stamp may replace a stored one: only the newest
    // minute again (a restart within it) or a later one, never one before it.
    bool mayReplace(int64_t t) const;

private:
    enum class Mode {
        agreed,     // the date is believed: stamps and proven time are the date
        stepped,    // a believed date stepped away: stamps are the proven time
        following,  // since the start the date is not believed: stamps are the date, not believed
    };
    void anchor(double at, double boot);

    mutable std::mutex mutex_;
    Mode mode_ = Mode::agreed;
    double at_ = 0;    // proven time at the anchor
    double boot_ = 0;  // boot clock at the anchor
    int64_t newest_ = 0;
};

}  // namespace vt

#pragma once
// What the history measures time by. Minutes are stamped with the person's date, whatever it says: once
// they put it right, the next minute carries the right one, forward or back. A wrong date (a hardware
// clock on local time at boot, one set ahead by months, a resumed virtual machine, a program started
// under a clock of its own, an offline board whose saved clock starts behind) is kept from harm in two
// other ways: it never makes stored rows look old enough to delete, and it never writes into minutes
// already kept.
//
// The proven time is one that has surely passed: rows are pruned against it alone. It is the date while
// the date is believed: while it runs on as time really passes from a date believed before, or the kernel
// vouches that a time server keeps it. The battery-backed hardware clock vouches for nothing: Linux set
// the date from it, so the two agree on a wrong date as readily as on a right one. Otherwise the proven
// time runs on the boot clock from the last date believed, or, after a restart, from the newest time
// recorded: nothing tells how long the computer was off, and a date past that could be a night switched
// off or a clock set a year ahead. A date behind it prunes against itself. Rows past their time then stay
// a while longer, which loses nothing; early pruning would.
//
// The newest recorded time bounds what a minute may be written over. A minute that ends by it lies where
// minutes are already kept, or were, under a date since believed: what the date says then proves only
// that it is behind, so the minute is held back (history/HistoryStore.h) until the date moves. Every
// believed minute written ends by the newest recorded time, so the minute that time falls inside holds
// none (a file's newest time is most often the moment its last minute was written, a few seconds into the
// next, which a program stopped without writing its own leaves behind); from that minute on, only rows
// stamped with a date nothing vouched for can lie, and only a believed minute replaces one.
//
// A date that moves shows how far by its distance from the boot clock, which runs on asleep or awake and
// is never set: the frame. Something stamped under one frame is stamped anew under a later one by the
// frame's move, once, from its own date.
//
// The date followed is the latest one, forward or back. Until a time server vouches for it, a date
// believed only because nothing said otherwise (a first start, a restart under the date the history was
// last recorded with) may be ahead as readily as behind: what was stamped under it since the date was last
// vouched for moves with each later frame (the store moves its rows, follow() the newest recorded time),
// so a date put back records at once rather than holding every minute until the real date catches up with
// the ones stamped ahead. The newest time stored before stays as kept(): rows up to it that this run did
// not stamp are written over by nothing, only written beside, as no later date proves them wrong. The
// proven time is untouched: it already follows a date put back, and never one put forward.
#include <cstdint>
#include <mutex>
#include <optional>

#include "base/Clock.h"

namespace vt {

// A time in Unix seconds rounded down to whole seconds; 0 for one that is not finite or past any date.
int64_t wholeSeconds(double unix);

class RecordedTime {
public:
    // A date within this of the proven time agrees with it: a small correction, a restart within the
    // minute.
    static constexpr double agree = 60;

    // The clocks as they are read once.
    struct Reading {
        double date = 0;        // the date now, Unix seconds
        double proven = 0;      // a time that has surely passed, Unix seconds
        bool believed = true;   // whether the date judged is a time that has surely passed
        bool vouched = false;   // whether it is a date a time server keeps, or runs on from one
    };

    // The frame of `date` (Unix seconds) read when the boot clock read `boot`: the date less the boot clock.
    static double frameOf(double date, double boot) { return date - boot; }
    // How far the date moved from the frame `from` to the frame `to`: 0 for a move within the agreement,
    // the drift of a clock slewed towards a time server's.
    static double moved(double from, double to);

    // At the opening, before anything else: `newest` is the latest time known to have passed when the
    // history last recorded (0 when none is known).
    void start(int64_t newest, const Clock& clock);
    // Brings the proven time up to the clock's readings and judges `date` (a sample's own, read a moment
    // ago) against it; asks the kernel about the date only when it disagrees with the proven time. Any
    // thread: a sample is judged where it is taken in.
    Reading observe(const Clock& clock, double date);
    // The same for the date now, asking the kernel whether a time server keeps it until one is seen to.
    Reading observe(const Clock& clock);

    // A file opened after the start holds minutes up to `newest` (0 when none is known), stamped by
    // another run: none is written over.
    void found(int64_t newest);
    // A minute starting at `t` was written under the frame `frame`: `believed` whether its stamp was,
    // `vouched` whether a time server kept it; `proven` is the proven time it was written at.
    void wrote(int64_t t, bool believed, bool vouched, double frame, double proven);
    // The date is now followed in the frame `frame`: the newest recorded time moves with it unless a time
    // server vouched for it.
    void follow(double frame, const Clock& clock);
    // The latest time known to have passed: the end of the newest believed minute written, or the proven
    // time at a write when that is later; 0 when none is known. Kept for the next start.
    int64_t newest() const;
    // Whether a minute starting at `t` ends by the newest recorded time: the end of the newest believed
    // minute written, or the newest time the file knew of at the opening.
    bool behind(int64_t t) const;
    // The newest time stored before the date was last put back: rows up to it that this run did not
    // stamp are kept (0 when none is known).
    int64_t kept() const;
    // Whether a minute starting at `t` is the one this run started in and the run before wrote as it
    // stopped: the newest time it left is that minute's end, still to come at the start. Its samples here
    // are the rest of a minute already recorded, not a sign that the date lies.
    bool resumed(int64_t t) const;

private:
    void anchor(double at, double boot);
    void bound(int64_t written);
    Reading read(const Clock& clock, double date, bool ask);

    mutable std::mutex mutex_;
    double at_ = 0;    // proven time at the anchor
    double boot_ = 0;  // boot clock at the anchor
    bool vouched_ = false;  // the anchor is a date a time server kept, or one that ran on from it
    int64_t newest_ = 0;
    int64_t written_ = 0;  // what behind() measures against
    std::optional<double> writtenFrame_;  // the frame written_ moves with; none once vouched for
    int64_t kept_ = 0;
    int64_t resumed_ = -1;  // the start of the minute resumed(), -1 for none
};

}  // namespace vt

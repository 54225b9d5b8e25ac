#pragma once
// The time the history is measured against when it rolls up and prunes: the end of the newest minute
// recorded under a clock that is believed, never the wall clock alone. A clock set ahead by months for
// a minute (a wrong hardware clock at boot, a time server's step, a resumed virtual machine) would
// otherwise make every stored row look old enough to delete; one set back would roll the wrong
// minutes over hours already kept.
//
// A minute is believed when it follows the newest believed one closely: no more than `stepBack` before
// it (a small correction, or a restart within the minute) and no more than `stepAhead` after it (a night
// switched off, a suspend). A clock that moved further is believed only once it has run on without a
// jump for `settle`, so a wrong clock that is put right again never decides anything.
#include <cstdint>

namespace vt {

class RecordedTime {
public:
    static constexpr int64_t stepBack = 600;
    static constexpr int64_t stepAhead = 86400;
    static constexpr int64_t settle = 3600;

    // `newest`: the end of the newest believed minute kept from before (0 when none is known).
    explicit RecordedTime(int64_t newest = 0) : newest_(newest) {}

    // For a minute written with start `t`: whether its clock is believed. A believed minute may move
    // the newest time on, never back, unless a clock set back has settled.
    bool accept(int64_t t);

    // The end of the newest believed minute; 0 when none is known.
    int64_t newest() const { return newest_; }
    // What to prune against when the wall clock says `now`: the wall clock while it stands within an
    // hour after the newest believed minute (so an hour is rolled up as soon as it ends), else that
    // minute's end. The wall clock itself when nothing is recorded yet.
    int64_t against(int64_t now) const;

private:
    int64_t newest_;
    // A run of minutes from a clock not yet believed: its first and its latest minute.
    int64_t runStart_ = 0;
    int64_t runLast_ = 0;
};

}  // namespace vt

// The date followed moves: what this run stamped since a time server last vouched for the date moves with
// it, as far as the boot clock shows the date moved, so that a date put back (or forward) is recorded at
// once and the minutes read under the wrong one lie where they were read (history/RecordedTime.h).
#include <algorithm>
#include <set>

#include "history/HistoryStore.h"

namespace vt {

void HistoryStore::follow(double frame) {
    const bool stepped = frame_ && RecordedTime::moved(*frame_, frame) != 0;
    frame_ = frame;
    if (!stepped) return;
    const int64_t newest = recorded_.newest();
    recorded_.follow(frame, clock_);
    if (!db_.isOpen()) return;
    restamp(frame);
    if (recorded_.newest() != newest) {
        std::string text = sqlInteger(recorded_.newest());
        wrote(db_.run("INSERT OR REPLACE INTO meta VALUES('recorded', ?)", {std::string_view(text)}),
              db_.lastFailure());
    }
}

// Each minute lands where its own frame's move takes it, by its middle, where nothing is stored; one that
// would land on a stored minute stays where it is, to move again with a later date. The hours they leave
// and reach are rolled up again from the minutes they hold.
void HistoryStore::restamp(double frame) {
    struct Move {
        size_t i;
        int64_t to;
        bool back;
    };
    std::vector<Move> moves;
    for (size_t i = 0; i < stamped_.size(); ++i) {
        const double by = RecordedTime::moved(stamped_[i].frame, frame);
        if (by != 0) moves.push_back({i, wholeSeconds(static_cast<double>(stamped_[i].t + 30) + by) / 60 * 60, by < 0});
    }
    if (moves.empty()) return;
    // Back from the earliest, forward from the latest: a minute moving as far as its neighbours never
    // finds one of them in its way.
    std::sort(moves.begin(), moves.end(), [&](const Move& a, const Move& b) {
        if (a.back != b.back) return a.back;
        return a.back ? stamped_[a.i].t < stamped_[b.i].t : stamped_[a.i].t > stamped_[b.i].t;
    });
    const std::deque<Stamped> before = stamped_;
    std::set<int64_t> left, reached;
    bool ok = db_.exec("BEGIN");
    for (const Move& m : moves) {
        Stamped& s = stamped_[m.i];
        if (!ok) break;
        if (!db_.scalar("SELECT 1 FROM sys_min WHERE t = ?", {s.t})) {
            s.frame = frame;  // gone (erased, or pruned): nothing to move
            continue;
        }
        if (stored(m.to)) continue;
        ok = db_.run("UPDATE sys_min SET t = ? WHERE t = ?", {m.to, s.t}) &&
             db_.run("UPDATE app_min SET t = ? WHERE t = ?", {m.to, s.t});
        left.insert(s.t / 3600 * 3600);
        reached.insert(m.to / 3600 * 3600);
        s = Stamped{m.to, frame};
    }
    const RecordedTime::Reading now = recorded_.observe(clock_);
    const int64_t hourNow = wholeSeconds(now.date) / 3600 * 3600;
    const int64_t provenHour = wholeSeconds(now.proven) / 3600 * 3600;
    // An hour already rolled up while its minutes are still stored: rolled up again from those left.
    for (int64_t h : left)
        if (ok && h < lastRollup_ && h >= lastRollup_ - minuteRowSeconds) {
            ok = db_.run("DELETE FROM sys_hour WHERE t = ?", {h}) && db_.run("DELETE FROM app_hour WHERE t = ?", {h});
            rollUp(h, h + 3600);
        }
    for (int64_t h : reached)
        if (ok && !left.contains(h) && h < hourNow && h >= provenHour - minuteRowSeconds) rollUp(h, h + 3600);
    ok = ok && db_.exec("COMMIT");
    const int failure = db_.lastFailure();
    if (!ok) {
        db_.exec("ROLLBACK");
        stamped_ = before;
    }
    wrote(ok, failure);
}

void HistoryStore::forget() {
    stamped_.clear();
    held_.clear();
}

}  // namespace vt

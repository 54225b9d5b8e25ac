#include "base/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "support/Services.h"

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

namespace vt {

TEST(SerialQueue, RunsTasksInOrderOnOneThread) {
    SerialQueue q("test");
    std::vector<int> seen;
    std::thread::id worker;
    for (int i = 0; i < 100; ++i) q.async([&, i] {
        if (i == 0) worker = std::this_thread::get_id();
        EXPECT_EQ(worker, std::this_thread::get_id());
        seen.push_back(i);
    });
    q.sync([] {});
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(SerialQueue, SyncFromItsOwnThreadRunsInline) {
    SerialQueue q("test");
    int depth = 0;
    q.sync([&] {
        EXPECT_TRUE(q.isCurrent());
        q.sync([&] { depth = 2; });  // would deadlock if it queued behind itself
    });
    EXPECT_EQ(depth, 2);
    EXPECT_EQ(q.syncResult([] { return 41 + 1; }), 42);
}

TEST(SerialQueue, SyncPassesExceptionsBackAndKeepsServing) {
    SerialQueue q("test");
    EXPECT_THROW(q.sync([] { throw std::runtime_error("x"); }), std::runtime_error);
    q.async([] { throw 1; });
    EXPECT_EQ(q.syncResult([] { return 7; }), 7);
}

// A timer never fires before its time: its first tick comes after the delay, and each later one after
// one more interval. How much later a busy machine lets it come is no fault here; the tests wait for the
// ticks they need, and vantory-bench-base measures how late they come on a quiet machine.
TEST(SerialQueue, TimerFiresAfterItsDelayThenRepeats) {
    SerialQueue q("test");
    std::mutex m;
    std::vector<Steady::time_point> ticks;
    auto count = [&] {
        std::lock_guard lock(m);
        return ticks.size();
    };
    const auto set = Steady::now();
    q.setTimer(20ms, 50ms, [&] {
        std::lock_guard lock(m);
        ticks.push_back(Steady::now());
    });
    ASSERT_TRUE(test::waitFor(test::patience, [&] { return count() >= 3; }));
    for (size_t k = 0; k < 3; ++k) {
        std::lock_guard lock(m);
        EXPECT_GE(ticks[k] - set, 20ms + k * 50ms) << "tick " << k;
    }
    // Cancelled on the queue's own thread, so no tick is under way: none follows.
    size_t seen = 0;
    q.sync([&] {
        q.cancelTimer();
        seen = count();
    });
    std::this_thread::sleep_for(150ms);  // three intervals in which a tick would show
    EXPECT_EQ(count(), seen) << "a cancelled timer must not fire";
}

TEST(SerialQueue, ReplacingTheTimerDropsTheOldOne) {
    SerialQueue q("test");
    std::atomic<int> oldTicks{0}, newTicks{0};
    std::atomic<Steady::rep> firstNew{0};
    q.setTimer(10ms, 10ms, [&] { ++oldTicks; });
    ASSERT_TRUE(test::waitFor(test::patience, [&] { return oldTicks > 0; }));
    // Replaced between two of the old timer's ticks.
    int before = 0;
    Steady::time_point set;
    q.sync([&] {
        set = Steady::now();
        q.setTimer(100ms, 100ms, [&] {
            if (newTicks++ == 0) firstNew = Steady::now().time_since_epoch().count();
        });
        before = oldTicks;
    });
    ASSERT_TRUE(test::waitFor(test::patience, [&] { return newTicks > 0; }));
    EXPECT_EQ(oldTicks.load(), before);
    EXPECT_GE(Steady::time_point(Steady::duration(firstNew.load())) - set, 100ms);
}

}  // namespace vt

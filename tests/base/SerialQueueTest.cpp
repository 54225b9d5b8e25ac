#include "base/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace std::chrono_literals;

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

TEST(SerialQueue, TimerFiresAfterItsDelayThenRepeats) {
    SerialQueue q("test");
    std::atomic<int> ticks{0};
    auto start = std::chrono::steady_clock::now();
    std::atomic<long> firstMs{-1};
    q.setTimer(0ms, 50ms, [&] {
        if (ticks++ == 0)
            firstMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    });
    std::this_thread::sleep_for(230ms);
    q.cancelTimer();
    int seen = ticks.load();
    EXPECT_GE(firstMs.load(), 0);
    EXPECT_LT(firstMs.load(), 40);
    EXPECT_GE(seen, 3);
    EXPECT_LE(seen, 6);
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(ticks.load(), seen) << "a cancelled timer must not fire";
}

TEST(SerialQueue, ReplacingTheTimerDropsTheOldOne) {
    SerialQueue q("test");
    std::atomic<int> oldTicks{0}, newTicks{0};
    q.setTimer(10ms, 10ms, [&] { ++oldTicks; });
    std::this_thread::sleep_for(35ms);
    q.setTimer(100ms, 100ms, [&] { ++newTicks; });
    int before = oldTicks.load();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(oldTicks.load(), before);
    EXPECT_EQ(newTicks.load(), 0);
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(newTicks.load(), 1);
}

}  // namespace vt

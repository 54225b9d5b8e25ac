#include <gtest/gtest.h>

#include <vector>

#include "history/RecordedTime.h"

namespace vt {
namespace {

constexpr int64_t day = 86400;
constexpr int64_t t0 = 1'699'999'200;

// Each case writes minutes with the given starts, one after the other, and expects, per minute, whether
// it is believed, and the newest believed time at the end.
TEST(RecordedTime, BelievesOnlyAClockThatFollowsTheRecordOrHasSettled) {
    struct Case {
        const char* what;
        std::vector<int64_t> minutes;
        std::vector<bool> believed;
        int64_t newest;
    };
    std::vector<int64_t> backForGood;  // set back a day and left there for an hour
    for (int64_t m = 0; m <= 60; ++m) backForGood.push_back(t0 - day + m * 60);
    std::vector<bool> backForGoodBelieved(60, false);
    backForGoodBelieved.push_back(true);
    backForGood.insert(backForGood.begin(), t0);
    backForGoodBelieved.insert(backForGoodBelieved.begin(), true);

    const Case cases[] = {
        {"minute after minute", {t0, t0 + 60, t0 + 120}, {true, true, true}, t0 + 180},
        {"a night switched off", {t0, t0 + 10 * 3600}, {true, true}, t0 + 10 * 3600 + 60},
        {"a restart within the minute", {t0 + 60, t0}, {true, true}, t0 + 120},
        {"400 days ahead for a minute and back", {t0, t0 + 400 * day, t0 + 400 * day + 60, t0 + 120},
         {true, false, false, true}, t0 + 180},
        {"10 days ahead and back", {t0, t0 + 10 * day, t0 + 60}, {true, false, true}, t0 + 120},
        {"a day back and forth", {t0, t0 - day, t0 + 60}, {true, false, true}, t0 + 120},
        {"a jump that jumps again never settles",
         {t0, t0 + 10 * day, t0 + 10 * day + 1800, t0 + 400 * day, t0 + 400 * day + 1800},
         {true, false, false, false, false}, t0 + 60},
        {"set back for good settles after an hour", backForGood, backForGoodBelieved, t0 - day + 3660},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordedTime r;
        ASSERT_EQ(c.minutes.size(), c.believed.size());
        for (size_t i = 0; i < c.minutes.size(); ++i) EXPECT_EQ(r.accept(c.minutes[i]), c.believed[i]) << i;
        EXPECT_EQ(r.newest(), c.newest);
    }
}

TEST(RecordedTime, PrunesAgainstTheWallClockOnlyCloseToTheRecord) {
    EXPECT_EQ(RecordedTime().against(t0), t0) << "nothing recorded yet";
    const RecordedTime r(t0);
    EXPECT_EQ(r.against(t0 + 5), t0 + 5);
    EXPECT_EQ(r.against(t0 + 3600), t0 + 3600);
    EXPECT_EQ(r.against(t0 + 400 * day), t0);
    EXPECT_EQ(r.against(t0 - day), t0);
}

}  // namespace
}  // namespace vt

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "history/RecordedTime.h"

namespace vt {
namespace {

constexpr double hour = 3600, day = 86400;
constexpr double t0 = 1'699'999'200;

// What happens to the clock before the time is looked at.
struct Step {
    enum Kind { pass, jump, vouch } kind;  // time passes / the date alone steps / the kernel vouches
    double seconds = 0;
    // Expected after it: the proven time, from t0, and whether the date is believed.
    double proven = 0;
    bool believed = true;
};

// Takes the steps one after the other, checking what the time reads after each.
void expectSteps(FakeClock& clock, RecordedTime& time, const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (s.kind == Step::pass) clock.advance(s.seconds);
        if (s.kind == Step::jump) clock.setNow(clock.now() + std::chrono::seconds(static_cast<int64_t>(s.seconds)));
        if (s.kind == Step::vouch) clock.setSynchronized(true);
        const RecordedTime::Reading r = time.observe(clock);
        EXPECT_DOUBLE_EQ(r.date, unixSeconds(clock.now())) << i;
        EXPECT_DOUBLE_EQ(r.proven - t0, s.proven) << i;
        EXPECT_EQ(r.believed, s.believed) << i;
    }
}

// Within a run a date that steps away from a believed one is believed again when it is put back or a
// time server vouches for it; meanwhile rows are pruned only as time really passes, or as the date says
// when it is behind.
TEST(RecordedTime, WithinARunADateThatStepsIsBelievedOnlyWhenPutBackOrVouchedFor) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"minutes pass", {{Step::pass, 60, 60}, {Step::pass, 3600, 3660}}},
        {"400 days ahead for 65 minutes, then put right",
         {{Step::jump, 400 * day, 0, false}, {Step::pass, 3900, 3900, false}, {Step::jump, -400 * day, 3900}}},
        {"10 days ahead, kept", {{Step::jump, 10 * day, 0, false}, {Step::pass, 2 * day, 2 * day, false}}},
        {"a day behind", {{Step::jump, -day, -day, false}, {Step::pass, 3900, -day + 3900, false}}},
        {"a day behind, then 400 days ahead", {{Step::jump, -day, -day, false}, {Step::jump, 401 * day, 0, false}}},
        {"20 hours ahead until a time server vouches for it",
         {{Step::jump, 20 * hour, 0, false}, {Step::pass, 75, 75, false}, {Step::vouch, 0, 20 * hour + 75}}},
        {"a correction within the minute is no step", {{Step::jump, -45, -45}, {Step::jump, 50, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock(dateFromUnix(t0));
        clock.setSynchronized(false);
        RecordedTime time;
        time.start(static_cast<int64_t>(t0), clock);
        expectSteps(clock, time, c.steps);
    }
}

// Across a restart the date is believed at once when it agrees with the newest time recorded or a time
// server vouches for it. Any other is not believed until it agrees with the proven time, which runs on
// from the newest time recorded as fast as time really passes; rows are pruned against the earlier of
// the two.
TEST(RecordedTime, AfterARestartAnotherDateProvesNothing) {
    struct Case {
        const char* what;
        double off;  // the date at the start, from the newest time recorded (t0)
        bool synchronized;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"within the minute", -20, false, {{Step::pass, 0, -20}}},
        {"a night switched off", 14 * hour, false, {{Step::pass, 0, 0, false}, {Step::pass, 120, 120, false}}},
        {"a month switched off", 30 * day, false, {{Step::pass, day, day, false}, {Step::pass, 10 * day, 11 * day, false}}},
        {"400 days ahead for 65 minutes, then put right", 400 * day, false,
         {{Step::pass, 3900, 3900, false}, {Step::jump, -400 * day, 3900}}},
        {"a night switched off, then a time server vouches", 14 * hour, false,
         {{Step::pass, 300, 300, false}, {Step::vouch, 0, 14 * hour + 300}}},
        {"a month switched off, vouched for", 30 * day, true, {{Step::pass, 0, 30 * day}}},
        {"a day behind the newest time recorded", -day, false,
         {{Step::pass, 60, -day + 60, false}, {Step::pass, 3900, -day + 3960, false}}},
        {"a day behind, then put right", -day, false,
         {{Step::pass, 240, -day + 240, false}, {Step::jump, day, 240}, {Step::pass, 60, 300}}},
        {"ten minutes off and a day behind, then put right", 600 - day, false,
         {{Step::pass, 240, 600 - day + 240, false}, {Step::jump, day, 240, false}, {Step::pass, 60, 300, false}}},
        {"400 days ahead, then behind the proven time", 400 * day, false,
         {{Step::jump, -400 * day - hour, -hour, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock(dateFromUnix(t0 + c.off));
        clock.setSynchronized(c.synchronized);
        RecordedTime time;
        time.start(static_cast<int64_t>(t0), clock);
        expectSteps(clock, time, c.steps);
    }
}

// A sample's own date is judged, not the date when it is taken in: one read a moment before the date
// stepped away is a time that surely passed, one read after is not; how far the date moved between two
// samples is told by their frames, a move within the agreement being none.
TEST(RecordedTime, ASampleIsJudgedByItsOwnDateAndMovesByItsOwnFrame) {
    FakeClock clock(dateFromUnix(t0));
    clock.setSynchronized(false);
    RecordedTime time;
    time.start(static_cast<int64_t>(t0), clock);
    clock.advance(30);
    const double before = unixSeconds(clock.now()), boot = clock.sinceBoot();
    clock.setNow(clock.now() + std::chrono::hours(24 * 400));
    EXPECT_TRUE(time.observe(clock, before).believed) << "read before the step";
    EXPECT_FALSE(time.observe(clock).believed) << "the date now";
    const double frameBefore = RecordedTime::frameOf(before, boot);
    const double frameAfter = RecordedTime::frameOf(unixSeconds(clock.now()), clock.sinceBoot());
    EXPECT_DOUBLE_EQ(RecordedTime::moved(frameBefore, frameAfter), 400 * day);
    EXPECT_DOUBLE_EQ(RecordedTime::moved(frameAfter, frameBefore), -400 * day);
    EXPECT_EQ(RecordedTime::moved(frameBefore, frameBefore + 59), 0);
    EXPECT_EQ(RecordedTime::moved(frameBefore, std::numeric_limits<double>::quiet_NaN()), 0);
}

// A minute is behind the newest recorded time when it ends by the end of the newest believed minute
// written, or by the newest time the file knew of at the start: the newest minute again (a restart within
// it) is behind, the next one is not, nor the one a newest time inside a minute falls in (written a few
// seconds into it, the minute before). A minute stamped with a date not believed moves the time kept for
// the next start only as far as the proven time, and holds back no later minute.
TEST(RecordedTime, AMinuteBehindTheNewestRecordedTimeIsHeldBack) {
    RecordedTime time;
    FakeClock clock(dateFromUnix(t0));
    time.start(static_cast<int64_t>(t0 + 60), clock);
    EXPECT_TRUE(time.behind(static_cast<int64_t>(t0)));
    EXPECT_TRUE(time.behind(static_cast<int64_t>(t0 - 60)));
    EXPECT_FALSE(time.behind(static_cast<int64_t>(t0 + 60)));
    RecordedTime inside;
    inside.start(static_cast<int64_t>(t0 + 2), clock);
    EXPECT_TRUE(inside.behind(static_cast<int64_t>(t0 - 60)));
    EXPECT_FALSE(inside.behind(static_cast<int64_t>(t0)));
    time.wrote(static_cast<int64_t>(t0 + 120), true, false, 0, t0 + 150);
    EXPECT_EQ(time.newest(), t0 + 180);
    EXPECT_TRUE(time.behind(static_cast<int64_t>(t0 + 120)));
    EXPECT_FALSE(time.behind(static_cast<int64_t>(t0 + 180)));
    time.wrote(static_cast<int64_t>(t0 + 400 * day), false, false, 0, t0 + 300);
    EXPECT_EQ(time.newest(), t0 + 300);
    EXPECT_FALSE(time.behind(static_cast<int64_t>(t0 + 240)));
}

}  // namespace
}  // namespace vt

#include <gtest/gtest.h>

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
    // Expected after it: the believed time and the date's shift from it, both from t0, and whether a
    // sample read now is stamped with a believed time.
    double believed = 0, shift = 0;
    bool stampBelieved = true;
};

// Takes the steps one after the other, checking what the time reads after each.
void expectSteps(FakeClock& clock, RecordedTime& time, const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (s.kind == Step::pass) clock.advance(s.seconds);
        if (s.kind == Step::jump) clock.setNow(clock.now() + std::chrono::seconds(static_cast<int64_t>(s.seconds)));
        if (s.kind == Step::vouch) clock.setSynchronized(true);
        const RecordedTime::Reading r = time.observe(clock);
        EXPECT_DOUBLE_EQ(r.believed - t0, s.believed) << i;
        EXPECT_DOUBLE_EQ(r.shift, s.shift) << i;
        EXPECT_EQ(r.stampBelieved, s.stampBelieved) << i;
    }
}

// Within a run the believed time runs on the boot clock; a date that steps away from it is believed
// again when it is put back or the kernel vouches for it.
TEST(RecordedTime, WithinARunADateThatStepsIsBelievedOnlyWhenPutBackOrVouchedFor) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"minutes pass", {{Step::pass, 60, 60}, {Step::pass, 3600, 3660}}},
        {"400 days ahead for 65 minutes, then put right",
         {{Step::jump, 400 * day, 0, 400 * day}, {Step::pass, 3900, 3900, 400 * day}, {Step::jump, -400 * day, 3900}}},
        {"10 days ahead, kept", {{Step::jump, 10 * day, 0, 10 * day}, {Step::pass, 2 * day, 2 * day, 10 * day}}},
        {"a day behind", {{Step::jump, -day, 0, -day}, {Step::pass, 3900, 3900, -day}}},
        {"20 hours ahead until a time server vouches for it",
         {{Step::jump, 20 * hour, 0, 20 * hour}, {Step::pass, 75, 75, 20 * hour}, {Step::vouch, 0, 20 * hour + 75}}},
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

// Across a restart the date is believed at once when it is no later than the newest time recorded or the
// kernel vouches for it; a later one is caught up with 32 times as fast as the boot clock runs, its
// minutes not believed meanwhile.
TEST(RecordedTime, AfterARestartALaterDateIsCaughtUpWith) {
    struct Case {
        const char* what;
        double off;  // the date at the start, from the newest time recorded (t0)
        bool vouched;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"within the minute", -20, false, {{Step::pass, 0, -20}}},
        {"a night switched off", 10 * hour, false,
         {{Step::pass, 0, 0, 0, false}, {Step::pass, 600, 600 * 32, 0, false}, {Step::pass, 600, 10 * hour + 1200}}},
        {"a month switched off", 30 * day, false,
         {{Step::pass, 12 * hour, 12 * hour * 32, 0, false}, {Step::pass, 12 * hour, 30 * day + day}}},
        {"400 days ahead for 65 minutes", 400 * day, false, {{Step::pass, 3900, 3900 * 32, 0, false}}},
        {"400 days ahead, put right while catching up", 400 * day, false,
         {{Step::pass, 600, 600 * 32, 0, false}, {Step::jump, -400 * day, 600}}},
        {"a month switched off, vouched for", 30 * day, true, {{Step::pass, 0, 30 * day}}},
        {"a day behind the newest time recorded", -day, false, {{Step::pass, 60, -day + 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock(dateFromUnix(t0 + c.off));
        clock.setSynchronized(c.vouched);
        RecordedTime time;
        time.start(static_cast<int64_t>(t0), clock);
        expectSteps(clock, time, c.steps);
    }
}

// A believed minute replaces the newest stored one (a restart within it) or none, never one before it.
TEST(RecordedTime, OnlyTheNewestMinuteOrALaterOneIsReplaced) {
    RecordedTime time;
    FakeClock clock(dateFromUnix(t0));
    time.start(static_cast<int64_t>(t0 + 60), clock);
    EXPECT_TRUE(time.mayReplace(static_cast<int64_t>(t0)));
    EXPECT_TRUE(time.mayReplace(static_cast<int64_t>(t0 + 60)));
    EXPECT_FALSE(time.mayReplace(static_cast<int64_t>(t0 - 60)));
    time.wrote(static_cast<int64_t>(t0 + 120));
    EXPECT_EQ(time.newest(), t0 + 180);
    EXPECT_FALSE(time.mayReplace(static_cast<int64_t>(t0)));
}

}  // namespace
}  // namespace vt

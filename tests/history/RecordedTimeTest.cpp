#include <gtest/gtest.h>

#include <optional>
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
    // Expected after it, from t0: the proven time and the stamp, and whether the stamp is believed.
    double proven = 0, stamp = 0;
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
        EXPECT_DOUBLE_EQ(r.proven - t0, s.proven) << i;
        EXPECT_DOUBLE_EQ(r.stamp - t0, s.stamp) << i;
        EXPECT_DOUBLE_EQ(r.shift, unixSeconds(clock.now()) - r.stamp) << i;
        EXPECT_EQ(r.believed, s.believed) << i;
    }
}

// Within a run a date that steps away from a believed one is believed again when it is put back or a
// witness vouches for it; meanwhile minutes are stamped with the time that really passed.
TEST(RecordedTime, WithinARunADateThatStepsIsBelievedOnlyWhenPutBackOrVouchedFor) {
    struct Case {
        const char* what;
        std::optional<double> hardware;  // the hardware clock at the start, from t0
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"minutes pass", std::nullopt, {{Step::pass, 60, 60, 60}, {Step::pass, 3600, 3660, 3660}}},
        {"400 days ahead for 65 minutes, then put right", std::nullopt,
         {{Step::jump, 400 * day, 0, 0}, {Step::pass, 3900, 3900, 3900}, {Step::jump, -400 * day, 3900, 3900}}},
        {"10 days ahead, kept", std::nullopt, {{Step::jump, 10 * day, 0, 0}, {Step::pass, 2 * day, 2 * day, 2 * day}}},
        {"a day behind", std::nullopt, {{Step::jump, -day, 0, 0}, {Step::pass, 3900, 3900, 3900}}},
        {"20 hours ahead until a time server vouches for it", std::nullopt,
         {{Step::jump, 20 * hour, 0, 0}, {Step::pass, 75, 75, 75}, {Step::vouch, 0, 20 * hour + 75, 20 * hour + 75}}},
        {"a correction within the minute is no step", std::nullopt, {{Step::jump, -45, -45, -45}, {Step::jump, 50, 5, 5}}},
        {"2 hours ahead as the hardware clock has it (a resumed virtual machine)", 2 * hour,
         {{Step::jump, 2 * hour, 2 * hour, 2 * hour}, {Step::pass, 60, 2 * hour + 60, 2 * hour + 60}}},
        {"400 days ahead of the hardware clock", 0.0,
         {{Step::jump, 400 * day, 0, 0}, {Step::pass, 3900, 3900, 3900}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock(dateFromUnix(t0));
        clock.setSynchronized(false);
        if (c.hardware) clock.setHardwareClock(t0 + *c.hardware);
        RecordedTime time;
        time.start(static_cast<int64_t>(t0), clock);
        expectSteps(clock, time, c.steps);
    }
}

// Across a restart the date is believed at once when it is no later than the newest time recorded or a
// witness vouches for it. A later one stamps the minutes (not believed) while the proven time runs on
// from the newest time recorded as fast as time really passes, until a witness vouches for the date.
TEST(RecordedTime, AfterARestartALaterDateStampsButProvesNothing) {
    struct Case {
        const char* what;
        double off;  // the date at the start, from the newest time recorded (t0)
        bool synchronized;
        std::optional<double> hardware;  // the hardware clock at the start, from the date
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"within the minute", -20, false, std::nullopt, {{Step::pass, 0, -20, -20}}},
        {"a night switched off", 14 * hour, false, std::nullopt,
         {{Step::pass, 0, 0, 14 * hour, false}, {Step::pass, 120, 120, 14 * hour + 120, false}}},
        {"a month switched off", 30 * day, false, std::nullopt,
         {{Step::pass, day, day, 31 * day, false}, {Step::pass, 10 * day, 11 * day, 41 * day, false}}},
        {"400 days ahead for 65 minutes, then put right", 400 * day, false, std::nullopt,
         {{Step::pass, 3900, 3900, 400 * day + 3900, false}, {Step::jump, -400 * day, 3900, 3900}}},
        {"a night switched off, then a time server vouches", 14 * hour, false, std::nullopt,
         {{Step::pass, 300, 300, 14 * hour + 300, false}, {Step::vouch, 0, 14 * hour + 300, 14 * hour + 300}}},
        {"a month switched off, vouched for", 30 * day, true, std::nullopt, {{Step::pass, 0, 30 * day, 30 * day}}},
        {"a night switched off, as the hardware clock says", 14 * hour, false, 0.0,
         {{Step::pass, 0, 14 * hour, 14 * hour}}},
        {"a night switched off, the hardware clock on local time", 14 * hour, false, -2 * hour,
         {{Step::pass, 0, 0, 14 * hour, false}}},
        {"400 days ahead of the hardware clock", 400 * day, false, -400 * day,
         {{Step::pass, 3900, 3900, 400 * day + 3900, false}}},
        {"a day behind the newest time recorded", -day, false, std::nullopt, {{Step::pass, 60, -day + 60, -day + 60}}},
        {"a jump behind the proven time is taken", 400 * day, false, std::nullopt,
         {{Step::jump, -400 * day - hour, -hour, -hour}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock(dateFromUnix(t0 + c.off));
        clock.setSynchronized(c.synchronized);
        if (c.hardware) clock.setHardwareClock(t0 + c.off + *c.hardware);
        RecordedTime time;
        time.start(static_cast<int64_t>(t0), clock);
        expectSteps(clock, time, c.steps);
    }
}

// A believed minute replaces the newest stored one (a restart within it) or none, never one before it;
// the time kept for the next start is the latest known to have passed.
TEST(RecordedTime, OnlyTheNewestMinuteOrALaterOneIsReplaced) {
    RecordedTime time;
    FakeClock clock(dateFromUnix(t0));
    time.start(static_cast<int64_t>(t0 + 60), clock);
    EXPECT_TRUE(time.mayReplace(static_cast<int64_t>(t0)));
    EXPECT_TRUE(time.mayReplace(static_cast<int64_t>(t0 + 60)));
    EXPECT_FALSE(time.mayReplace(static_cast<int64_t>(t0 - 60)));
    time.wrote(static_cast<int64_t>(t0 + 120), true, t0 + 150);
    EXPECT_EQ(time.newest(), t0 + 180);
    EXPECT_FALSE(time.mayReplace(static_cast<int64_t>(t0)));
    // A minute stamped with a date not believed moves it only as far as the proven time.
    time.wrote(static_cast<int64_t>(t0 + 400 * day), false, t0 + 300);
    EXPECT_EQ(time.newest(), t0 + 300);
}

}  // namespace
}  // namespace vt

/*
 * Checks how a usage limit's window is read at a given moment: whether it has already reset, how
 * much of it has passed, and when the limit would be reached at the present pace. A window holds
 * the percentage used, an optional reset time and an optional length in minutes; its start is the
 * reset less the length, so both are needed for the last two answers. Time is passed in, and all
 * tests count from one fixed moment, which keeps the results independent of the real clock.
 */
#include "records/UsageWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vt {
namespace {

const Date kNow = dateFromUnix(1'750'000'000);
// The cast turns fractional seconds into clock ticks, so an offset such as -0.001 isn't lost.
Date at(double secondsFromNow) { return kNow + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(secondsFromNow)); }
constexpr double kHour = 3600;
constexpr double kWindow = 300 * 60;  // the five-hour window, seconds

TEST(UsageWindow, CurrentResetsExactlyAtTheResetTime) {
    UsageWindow w{70, at(0), 300};
    // At the reset itself the window is already over: usage drops to 0 and the reset time is
    // cleared, but the length stays.
    EXPECT_EQ(w.current(kNow), (UsageWindow{0, std::nullopt, 300}));
    EXPECT_EQ(w.current(at(-0.001)), w);
    UsageWindow noReset{70, std::nullopt, 300};
    EXPECT_EQ(noReset.current(at(1e6)), noReset);
}

TEST(UsageWindow, Elapsed) {
    struct Case {
        const char* name;
        std::optional<double> resetIn;  // seconds from now
        std::optional<int64_t> minutes;
        std::optional<double> want;
    } cases[] = {
        {"halfway", 150 * 60, 300, 0.5},
        {"no minutes", 150 * 60, std::nullopt, std::nullopt},
        {"zero minutes", 150 * 60, 0, std::nullopt},
        {"negative minutes", 150 * 60, -5, std::nullopt},
        {"no reset", std::nullopt, 300, std::nullopt},
        {"more than a window ahead", kWindow + kHour, 300, 0.0},
        {"after the reset", -kHour, 300, 1.0},
        {"at the reset", 0, 300, 1.0},
        {"a quarter of a week", 7560 * 60, 10080, 0.25},
        {"a window too long for 64-bit seconds", 150 * 60, INT64_MAX, 1.0},
        {"a reset centuries back", -1.07e10, 300, 1.0},
    };
    for (const auto& c : cases) {
        UsageWindow w{50, c.resetIn ? std::optional(at(*c.resetIn)) : std::nullopt, c.minutes};
        // One minus the time left over the length, held to 0..1: 7560 of 10080 minutes left gives
        // 0.25, and 360 of 300 would give -0.2, so 0. INT64_MAX minutes times 60 doesn't fit in 64
        // bits, so that product can't be taken in integers.
        auto got = w.elapsed(kNow);
        // Presence is compared first, because the expected value is read below only when a result
        // exists.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(*got, *c.want, 1e-12) << c.name;
        }
    }
}

TEST(UsageWindow, RunsOut) {
    struct Case {
        const char* name;
        double used;
        std::optional<double> resetIn;
        std::optional<int64_t> minutes;
        std::optional<double> wantIn;  // seconds from now
    } cases[] = {
        // 60% in half the window: 40% more takes another 2/3 of the half, a sixth of the window early.
        {"60% halfway runs out a sixth early", 60, kWindow / 2, 300, kWindow / 2 - kWindow / 6},
        {"40% halfway lasts past the reset", 40, kWindow / 2, 300, std::nullopt},
        {"exactly 5% of the window passed", 50, kWindow * 0.95, 300, std::nullopt},
        {"just past 5%", 50, kWindow * 0.95 - 1, 300, (kWindow * 0.05 + 1)},
        {"used exactly 1%", 1, kWindow * 0.99, 300, std::nullopt},
        {"nothing used", 0, kWindow / 2, 300, std::nullopt},
        {"before the window began", 50, kWindow + kHour, 300, std::nullopt},
        {"no reset", 60, std::nullopt, 300, std::nullopt},
        {"no length", 60, kWindow / 2, std::nullopt, std::nullopt},
        {"zero length", 60, kWindow / 2, 0, std::nullopt},
        // The limit is already reached: the moment lies in the past.
        {"at 100% before the reset", 100, kWindow / 2, 300, 0},
        {"past 100%", 120, kWindow / 2, 300, -kWindow / 12},
        // After the reset the 5% test is skipped, but no projection lies before a past reset.
        {"after the reset", 50, -kHour, 300, std::nullopt},
        {"past 100% in a window too long to place the moment", 200, kWindow / 2, INT64_MAX, std::nullopt},
    };
    for (const auto& c : cases) {
        UsageWindow w{c.used, c.resetIn ? std::optional(at(*c.resetIn)) : std::nullopt, c.minutes};
        // The projection is now plus (100 - used) / used times the time passed. At 60% after 9000
        // s that is 40 / 60 * 9000 = 6000 s ahead, 3000 s before the reset; at 40% it is 13500 s,
        // past the reset, so there is none. At 120% the factor is negative and the moment lies
        // 1500 s back.
        auto got = w.runsOut(kNow);
        ASSERT_EQ(got.has_value(), c.wantIn.has_value()) << c.name;
        if (got) {
            double in = std::chrono::duration<double>(*got - kNow).count();
            // Looser than the fraction's tolerance, since the moment has been rounded to clock
            // ticks.
            EXPECT_NEAR(in, *c.wantIn, 1e-3) << c.name;
        }
    }
}

TEST(UsageWindow, JustPastFivePercentProjectsWhenThePaceIsHigh) {
    // 50% in the first 5% of the window: the limit comes long before the reset.
    UsageWindow w{50, at(kWindow * 0.95 - 1), 300};
    ASSERT_TRUE(w.runsOut(kNow));
    // 901 s used up half, so the limit comes 901 s from now, against 17099 s to the reset.
    EXPECT_LT(*w.runsOut(kNow), *w.resetsAt);
}

TEST(UsageWindow, EqualityComparesNumbers) {
    const UsageWindow nan{NAN, std::nullopt, std::nullopt};
    EXPECT_NE(nan, nan);
    // The two zeros differ in their bits, so a bytewise comparison would fail here.
    EXPECT_EQ((UsageWindow{0.0, std::nullopt, std::nullopt}), (UsageWindow{-0.0, std::nullopt, std::nullopt}));
    EXPECT_NE((UsageWindow{1, std::nullopt, 300}), (UsageWindow{1, std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace vt

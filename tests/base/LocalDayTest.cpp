#include "base/LocalDay.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace vt {
namespace {

Date utc(double unix) { return dateFromUnix(unix); }

TEST(LocalDay, DaysFollowTheZoneAcrossDaylightSavingChanges) {
    // Central Europe: summer time from 02:00 on the last Sunday of March (30 March 2025), a 23-hour day.
    test::ScopedEnv tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    const Date noonOf30th = utc(1743328800);  // 2025-03-30 10:00 UTC = 12:00 CEST
    EXPECT_EQ(startOfLocalDay(noonOf30th), utc(1743289200));  // 2025-03-29 23:00 UTC = 00:00 CET
    EXPECT_EQ(dayKey(noonOf30th), "2025-03-30");
    EXPECT_EQ(localDate(noonOf30th), (LocalDate{2025, 3, 30}));
    // Noon the day before lies across the short night: 23 hours back, not 24.
    EXPECT_EQ(daysBefore(noonOf30th, 1), utc(1743328800 - 23 * 3600));
    EXPECT_EQ(dayKey(daysBefore(utc(1741564800), 1)), "2025-03-09");  // back across a month's days too

    // Just before and at local midnight.
    EXPECT_EQ(dayKey(utc(1743289199)), "2025-03-29");
    EXPECT_EQ(dayKey(utc(1743289200)), "2025-03-30");
    EXPECT_EQ(startOfLocalDay(utc(1743289200)), utc(1743289200));
}

TEST(LocalDay, AChangedZoneIsFollowed) {
    const Date d = utc(1741561200.5);  // 2025-03-09 23:00:00.5 UTC
    {
        test::ScopedEnv tz("TZ", "UTC0");
        EXPECT_EQ(dayKey(d), "2025-03-09");
        EXPECT_EQ(startOfLocalDay(d), utc(1741478400));
    }
    test::ScopedEnv tz("TZ", "CET-1");
    EXPECT_EQ(dayKey(d), "2025-03-10");
    EXPECT_EQ(startOfLocalDay(d), utc(1741561200));
}

}  // namespace
}  // namespace vt

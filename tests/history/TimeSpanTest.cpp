/*
 * Checks the time spans against one table of expected values, converting the raw text both ways,
 * then feeds the parser near misses.
 */
#include "history/TimeSpan.h"

#include <gtest/gtest.h>

namespace vt {

TEST(TimeSpan, RawValuesBucketsAndTables) {
    struct Case {
        TimeSpan span;
        const char* raw;
        double seconds;
        // In every row bucket times buckets equals seconds, as 300 * 288 = 86400 for the day, so
        // the three change together.
        int64_t bucket, buckets;
        bool hours;
    };
    const Case cases[] = {
        {TimeSpan::hour, "1 h", 3600, 60, 60, false},        {TimeSpan::day, "24 h", 86400, 300, 288, false},
        {TimeSpan::week, "7 d", 604800, 1800, 336, false},   {TimeSpan::month, "30 d", 2592000, 7200, 360, true},
        {TimeSpan::year, "1 y", 31536000, 86400, 365, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toString(c.span), c.raw);
        EXPECT_EQ(timeSpanFromString(c.raw), c.span);
        EXPECT_EQ(seconds(c.span), c.seconds);
        EXPECT_EQ(bucket(c.span), c.bucket);
        EXPECT_EQ(buckets(c.span), c.buckets);
        EXPECT_EQ(usesHours(c.span), c.hours);
    }
    // Matching is exact: a missing space, another case, a leading blank or the enumerator's name
    // gives no span.
    for (const char* bad : {"30d", "30 D", "", " 1 h", "hour"}) EXPECT_FALSE(timeSpanFromString(bad)) << bad;
}

}  // namespace vt

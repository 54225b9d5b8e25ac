/*
 * Checks how dates and numbers are read from JSON, where a value of the wrong type gives an empty
 * result, or 0 from jsonInt.
 */
#include "base/Json.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// A refused date becomes -1, which none of the expected times equals.
double unixOf(std::string_view text) {
    auto d = parseDate(text);
    return d ? unixSeconds(*d) : -1;
}

TEST(JsonValues, ParseDate) {
    EXPECT_DOUBLE_EQ(unixOf("2025-01-02T03:04:05Z"), 1735787045);
    EXPECT_DOUBLE_EQ(unixOf("2025-01-02T03:04:05.250Z"), 1735787045.25);
    // Near 1.7 billion a double moves in steps of about 0.24 microseconds, so this can't tell
    // single nanoseconds apart.
    EXPECT_DOUBLE_EQ(unixOf("2025-01-02T03:04:05.123456789Z"), 1735787045.123456789);
    EXPECT_DOUBLE_EQ(unixOf("2025-01-02T04:04:05+01:00"), 1735787045);
    // Taking off a negative offset moves the time forward: 22:34:05.5 plus 4:30 is 03:04:05.5 on
    // the next day.
    EXPECT_DOUBLE_EQ(unixOf("2025-01-01T22:34:05.5-04:30"), 1735787045.5);
    EXPECT_DOUBLE_EQ(unixOf("2024-02-29T00:00:00Z"), 1709164800);
    for (const char* bad : {"", "2025-01-02", "2025-01-02T03:04:05", "2025-01-02 03:04:05Z", "2025-02-30T00:00:00Z",
                            "2025-01-02T24:00:00Z", "2025-01-02T03:04:05.Z", "2025-01-02T03:04:05Zjunk",
                            "2025-01-02T03:04:05+0100", "1735787045",
                            // too far from now to take apart from it in nanoseconds
                            "1800-01-01T00:00:00Z", "2200-01-01T00:00:00Z"})
        EXPECT_FALSE(parseDate(bad)) << bad;
    Json number = 1735787045;
    EXPECT_FALSE(parseDate(&number));
    EXPECT_FALSE(parseDate(nullptr));
    Json text = "2025-01-02T03:04:05Z";
    EXPECT_TRUE(parseDate(&text));
}

TEST(JsonValues, Numbers) {
    auto v = [](const char* text) { return *json::parse(text); };
    Json f = v("41.9"), neg = v("-41.9"), t = v("true"), s = v("\"42\""), n = v("null"), i = v("7"),
         big = v("1e300"), u = v("18446744073709551615"), a = v("[1]");
    EXPECT_EQ(jsonInt(&f), 41);
    // Fractions are cut towards zero; rounding down would give -42.
    EXPECT_EQ(jsonInt(&neg), -41);
    EXPECT_EQ(jsonInt(&t), 1);
    EXPECT_EQ(jsonInt(&s), 0);
    EXPECT_EQ(jsonInt(&n), 0);
    EXPECT_EQ(jsonInt(&a), 0);
    EXPECT_EQ(jsonInt(nullptr), 0);
    // 1e300 and 2^64 - 1 both lie beyond int64_t, so they stop at its largest value.
    EXPECT_EQ(jsonInt(&big), INT64_MAX);
    EXPECT_EQ(jsonInt(&u), INT64_MAX);
    EXPECT_EQ(jsonDbl(&i), 7.0);
    EXPECT_EQ(jsonDbl(&f), 41.9);
    EXPECT_FALSE(jsonDbl(&s));
    EXPECT_FALSE(jsonDbl(&n));
    EXPECT_FALSE(jsonDbl(nullptr));
    EXPECT_EQ(jsonOptInt(&f), 41);
    EXPECT_FALSE(jsonOptInt(&s));
    EXPECT_FALSE(jsonUnixDate(&big));
    // 5e9 seconds falls in the year 2128, refused although a signed 64-bit count of nanoseconds
    // reaches about 9.2e9 seconds.
    Json farOff = 5e9;
    EXPECT_FALSE(jsonUnixDate(&farOff));
    EXPECT_EQ(jsonUnixDate(&i), dateFromUnix(7));
}

}  // namespace
}  // namespace vt

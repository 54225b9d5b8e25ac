#include "alerts/MutedToday.h"

#include <gtest/gtest.h>

#include "alerts/AlertEvent.h"
#include "base/LocalDay.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

TEST(MutedToday, StoredAsTexts) {
    const Date made = dateFromUnix(1'734'180'000);  // 2024-12-14 12:40 UTC
    MutedToday m = MutedToday::made(made, "14 Dec", {"proc:b", "/apps/a.desktop"});
    Json j = m.toJson();
    EXPECT_EQ(j.size(), 3u);
    EXPECT_EQ(j["day"], "14 Dec");
    EXPECT_EQ(j["date"], dayKey(made));
    EXPECT_EQ(j["apps"], "/apps/a.desktop\nproc:b");
    EXPECT_EQ(MutedToday::fromJson(j), m);

    auto read = [](const char* text) { return MutedToday::fromJson(*json::parse(text)); };
    EXPECT_EQ(read(R"({"day":"14 Dec","apps":"\nproc:a\n\nproc:b\n"})")->apps,
              (std::set<std::string>{"proc:a", "proc:b"}));
    EXPECT_EQ(read(R"({"day":"14 Dec"})"), (MutedToday{.day = "14 Dec", .apps = {}, .date = ""}));
    EXPECT_FALSE(read(R"({"apps":"proc:a"})"));               // no day
    EXPECT_FALSE(read(R"({"day":"14 Dec","apps":["proc:a"]})"));  // a value that is not text
    EXPECT_FALSE(read(R"({"day":"14 Dec","other":1})"));
    EXPECT_FALSE(read(R"(["14 Dec"])"));
}

// A record mutes only on the day it was made: the short day text alone would also match the same day of
// any other year.
TEST(MutedToday, AppliesOnlyOnItsOwnDay) {
    test::ScopedEnv tz("TZ", "UTC");
    const Date made = dateFromUnix(1'734'180'000);  // 2024-12-14 12:40 UTC
    const MutedToday record = MutedToday::made(made, "14 Dec", {"proc:a"});
    MutedToday noDate = record;
    noDate.date.clear();
    struct Case {
        const char* what;
        MutedToday stored;
        Date now;
        const char* dayText;  // today's short day text in the current locale
        bool mutes;
    };
    const Case cases[] = {
        {"later that day", record, made + std::chrono::hours(11), "14 Dec", true},
        {"the next day", record, made + std::chrono::hours(12), "15 Dec", false},
        {"the same day a year later", record, made + std::chrono::hours(24 * 365), "14 Dec", false},
        {"written under another locale", record, made, "14. Dez.", false},
        {"no full date", noDate, made, "14 Dec", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.stored.appliesOn(c.now, c.dayText), c.mutes) << c.what;
}

}  // namespace
}  // namespace vt

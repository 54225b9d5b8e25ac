#include <gtest/gtest.h>

#include "history/HistoryTestSupport.h"
#include "ui/pages/share/ShareCardView.h"
#include "ui/pages/share/ShareFigures.h"

namespace vt::ui {
namespace {

using test::await;
using test::hour0;

std::vector<HistoryPoint> series(HistoryStore& s, Metric m) {
    return await<std::vector<HistoryPoint>>([&](auto done) { s.series(m, TimeSpan::day, OnServiceQueue(done)); });
}
std::vector<AppHistory> busiest(HistoryStore& s) {
    return await<std::vector<AppHistory>>(
        [&](auto done) { s.topApps(Metric::cpu, TimeSpan::day, 4, OnServiceQueue(done)); });
}

void putMinute(SqliteDb& db, int64_t t, double cpu, double cpuMax, double mem, double memMax) {
    db.run("INSERT INTO sys_min(t, cpu, cpu_max, mem, mem_max) VALUES(?, ?, ?, ?, ?)", {t, cpu, cpuMax, mem, memMax});
}
void putApp(SqliteDb& db, int64_t t, std::string_view id, std::string_view name, double cpu) {
    db.run("INSERT INTO app_min(t, app, name, cpu) VALUES(?, ?, ?, ?)", {t, id, name, cpu});
}

AppHistory named(const std::string& id) {
    AppHistory a;
    a.id = id;
    a.name = id;
    return a;
}

// The card's figures from a day in the history store: the mean of the buckets' averages (not of the
// minutes), the highest memory peak, and the busiest apps without the system services group.
TEST(ShareFigures, TheDayFromTheHistoryStore) {
    test::StoreFixture f;
    const int64_t bucket = hour0 - 3600;
    // One bucket holds a single minute at 10 %, the next four minutes at 50 %: the buckets average 30,
    // while the minutes would average 42.
    putMinute(f.peek, bucket, 10, 15, 4e9, 5e9);
    for (int64_t m = 0; m < 4; ++m) putMinute(f.peek, bucket + 300 + 60 * m, 50, 70, 6e9, m == 2 ? 12e9 : 7e9);
    putApp(f.peek, bucket, "system", "System services", 300);
    putApp(f.peek, bucket, "firefox", "Firefox", 200);
    putApp(f.peek, bucket, "code", "Code", 100);
    putApp(f.peek, bucket, "term", "Terminal", 50);
    putApp(f.peek, bucket, "idle", "Idle", 1);

    const auto cpu = series(*f.store, Metric::cpu);
    ASSERT_EQ(cpu.size(), 2u);
    EXPECT_DOUBLE_EQ(*ShareFigures::average(cpu), 30);
    EXPECT_DOUBLE_EQ(*ShareFigures::peak(series(*f.store, Metric::memory)), 12e9);

    const auto top = busiest(*f.store);
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top.front().id, "system");
    ShareCardView card;
    card.top = ShareFigures::withoutSystem(top);
    EXPECT_EQ(ShareCardView::texts(card).apps, (std::vector<QString>{"1. Firefox", "2. Code", "3. Terminal"}));

    // An empty store gives no figures, so the card falls back to the live sample.
    test::StoreFixture empty;
    EXPECT_EQ(ShareFigures::average(series(*empty.store, Metric::cpu)), std::nullopt);
    EXPECT_EQ(ShareFigures::peak(series(*empty.store, Metric::memory)), std::nullopt);
    EXPECT_TRUE(ShareFigures::withoutSystem(busiest(*empty.store)).empty());
}

TEST(ShareFigures, SystemServicesAreNeverListed) {
    struct Case {
        std::vector<std::string> ids;
        std::vector<QString> shown;
    };
    const Case cases[] = {
        {{"system", "a", "b", "c"}, {"1. a", "2. b", "3. c"}},
        {{"a", "b", "system", "c"}, {"1. a", "2. b", "3. c"}},
        {{"a", "b", "c", "d"}, {"1. a", "2. b", "3. c"}},
        {{"a", "system"}, {"1. a"}},
        {{"system"}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<AppHistory> apps;
        for (const std::string& id : c.ids) apps.push_back(named(id));
        ShareCardView card;
        card.top = ShareFigures::withoutSystem(apps);
        EXPECT_EQ(ShareCardView::texts(card).apps, c.shown) << ::testing::PrintToString(c.ids);
    }
}

TEST(ShareFigures, PeakIsTheHighestOfAnyBucket) {
    const Date t = dateFromUnix(hour0);
    EXPECT_EQ(ShareFigures::peak({{t, 5, 0}, {t, 1, 0}}), 0);
    EXPECT_EQ(ShareFigures::peak({{t, 1, 3}, {t, 1, 9}, {t, 1, 4}}), 9);
    EXPECT_EQ(ShareFigures::average({{t, 0, 0}}), 0);
}

}  // namespace
}  // namespace vt::ui

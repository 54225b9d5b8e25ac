#include <functional>

#include "HistoryTestSupport.h"

namespace vt::test {
namespace {

using Check = std::pair<std::string, std::optional<double>>;

std::string sys(const std::string& col) { return "SELECT " + col + " FROM sys_min WHERE t = " + std::to_string(hour0); }
std::string appCol(const std::string& col, const std::string& id) {
    return "SELECT " + col + " FROM app_min WHERE t = " + std::to_string(hour0) + " AND app = '" + id + "'";
}

}  // namespace

// Each case feeds samples two seconds apart inside one minute, writes the minute and reads its rows.
TEST(HistoryRecording, MinuteRowsFromTheAccumulator) {
    struct Case {
        const char* what;
        std::function<std::vector<Snapshot>()> samples;
        std::vector<Check> checks;
    };
    auto withBattery = [](Snapshot s, double percent) {
        s.battery.present = true;
        s.battery.percent = percent;
        return s;
    };
    auto withPower = [](Snapshot s, std::optional<double> watts) {
        s.power.system = watts;
        return s;
    };
    const Case cases[] = {
        {"averages and peaks",
         [] {
             Snapshot a = sample(hour0 + 1, 20), b = sample(hour0 + 3, 40);
             a.memory.app = 100;
             b.memory.app = 250;
             b.memory.wired = 50;
             a.sensors.cpu = 60;
             a.disk.readRate = 10;
             a.disk.writeRate = 30;
             a.network.inRate = 7;
             b.network.outRate = 9;
             return std::vector{a, b};
         },
         {{sys("cpu"), 30}, {sys("cpu_max"), 40}, {sys("mem"), 200}, {sys("mem_max"), 300}, {sys("heat"), 30},
          {sys("heat_max"), 60}, {sys("disk"), 20}, {sys("disk_max"), 40}, {sys("disk_w"), 15},
          {sys("net"), 8}, {sys("net_max"), 9}, {sys("net_in"), 3.5}, {sys("net_out"), 4.5}, {sys("gpu"), 0}}},
        {"no battery leaves the battery columns empty",
         [] { return std::vector{sample(hour0, 10), sample(hour0 + 2, 10)}; },
         {{sys("battery"), std::nullopt}, {sys("battery_max"), std::nullopt}}},
        {"a battery in some samples counts over the whole minute",
         [&] { return std::vector{withBattery(sample(hour0, 10), 80), sample(hour0 + 2, 10)}; },
         {{sys("battery"), 40}, {sys("battery_max"), 80}}},
        {"power averages only the samples with a reading",
         [&] {
             return std::vector{withPower(sample(hour0, 1), 10), withPower(sample(hour0 + 2, 1), std::nullopt),
                                withPower(sample(hour0 + 4, 1), 30)};
         },
         {{sys("power"), 20}}},
        {"power without any reading is empty",
         [] { return std::vector{sample(hour0, 1), sample(hour0 + 2, 1)}; },
         {{sys("power"), std::nullopt}}},
        {"an app absent from some samples counts zero there",
         [] {
             return std::vector{sample(hour0, 1, {app("a", 40)}), sample(hour0 + 2, 1), sample(hour0 + 4, 1),
                                sample(hour0 + 6, 1)};
         },
         {{appCol("cpu", "a"), 10}}},
        {"app columns",
         [] {
             AppUsage a = app("a", 30);
             a.memory = 1000;
             a.energy = 4;
             a.diskRead = 100;
             a.diskWrite = 60;
             a.netIn = 20;
             a.netOut = 2;
             a.gpu = 0.5;
             return std::vector{sample(hour0, 1, {a}), sample(hour0 + 2, 1, {a}), sample(hour0 + 4, 1)};
         },
         {{appCol("cpu", "a"), 20},
          {appCol("mem", "a"), 2000.0 / 3},
          {appCol("energy", "a"), 8.0 / 3},
          {appCol("disk", "a"), 320.0 / 3},
          {appCol("disk_w", "a"), 40},
          {appCol("net", "a"), 44.0 / 3},
          {appCol("gpu", "a"), 1.0 / 3}}},
        {"at most the first 30 apps of a sample",
         [] {
             std::vector<AppUsage> apps;
             for (int i = 0; i < 31; ++i) apps.push_back(app("a" + std::to_string(i), 1));
             return std::vector{sample(hour0, 1, apps)};
         },
         {{"SELECT COUNT(*) FROM app_min", 30}, {appCol("cpu", "a29"), 1}, {appCol("cpu", "a30"), std::nullopt}}},
        {"the first name of the minute stays",
         [] {
             return std::vector{sample(hour0, 1, {app("a", 1, "Old")}), sample(hour0 + 2, 1, {app("a", 1, "New")})};
         },
         {{"SELECT COUNT(*) FROM app_min WHERE name = 'Old'", 1}, {"SELECT COUNT(*) FROM app_min", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFixture f;
        for (const Snapshot& s : c.samples()) f.feed(s);
        f.store->flushNow();
        EXPECT_EQ(f.count("sys_min"), 1);
        for (const auto& [sql, want] : c.checks) {
            auto got = f.value(sql);
            if (!want) {
                EXPECT_FALSE(got) << sql;
            } else if (!got) {
                ADD_FAILURE() << sql << " gave NULL";
            } else {
                EXPECT_NEAR(*got, *want, 1e-9) << sql;
            }
        }
    }
}

TEST(HistoryRecording, AMinuteIsWrittenOnlyWhenALaterOneStartsOrOnFlush) {
    StoreFixture f;
    f.feed(sample(hour0 + 5, 10));
    f.feed(sample(hour0 + 59, 20));
    f.settle();
    EXPECT_EQ(f.count("sys_min"), 0) << "samples alone never write";
    f.feed(sample(hour0 + 61, 50));
    f.settle();
    EXPECT_EQ(f.count("sys_min"), 1);
    EXPECT_EQ(f.value(sys("cpu")), 15);
    f.store->flushNow();
    EXPECT_EQ(f.value("SELECT cpu FROM sys_min WHERE t = " + std::to_string(hour0 + 60)), 50);
    // Nothing pending: no row and no rollup, although two hours have ended.
    EXPECT_EQ(f.value("SELECT v FROM meta WHERE k = 'rollup'"), hour0);
    f.clock.advance(7200);
    f.store->flushNow();
    EXPECT_EQ(f.count("sys_min"), 2);
    EXPECT_EQ(f.count("sys_hour"), 0);
    EXPECT_EQ(f.value("SELECT v FROM meta WHERE k = 'rollup'"), hour0);
}

TEST(HistoryRecording, AMinuteWrittenTwiceKeepsTheLaterRow) {
    TempDir dir;
    FakeClock clock(at(hour0));
    for (double cpu : {10.0, 70.0}) {
        HistoryStore store(dir.path(), clock);  // a restart within the same minute
        store.record(sample(hour0 + 1, cpu));
        store.flushNow();
    }
    SqliteDb peek;
    ASSERT_TRUE(peek.open(dir / "history.sqlite"));
    EXPECT_EQ(peek.scalar("SELECT COUNT(*) FROM sys_min"), 1);
    EXPECT_EQ(peek.scalar("SELECT cpu FROM sys_min"), 70);
}

}  // namespace vt::test

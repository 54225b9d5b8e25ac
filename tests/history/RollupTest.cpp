#include <sys/stat.h>

#include "HistoryTestSupport.h"
#include "base/RunTool.h"

namespace vt::test {
namespace {

std::string num(int64_t v) { return std::to_string(v); }
double real(StoreFixture& f, const std::string& sql) { return f.value(sql).value_or(-1); }

// Two samples per minute for minutes [from, to) of the hours after hour0; app "a" (cpu 60) only in
// even minutes, app "b" with a memory that grows by the minute.
void feedMinutes(StoreFixture& f, int from, int to) {
    for (int i = from; i < to; ++i) {
        for (int second : {1, 31}) {
            std::vector<AppUsage> apps;
            if (i % 2 == 0) apps.push_back(app("a", 60));
            AppUsage b = app("b", 1);
            b.memory = static_cast<uint64_t>(1000 + i);
            apps.push_back(b);
            f.feed(sample(hour0 + i * 60 + second, i % 60, apps));
        }
    }
}

}  // namespace

TEST(HistoryRollup, CompletedHoursAreRolledUpOnceTheHourHasEnded) {
    StoreFixture f;
    feedMinutes(f, 20, 60);  // a store started at 22:20 writing until 23:00
    f.settle();
    EXPECT_EQ(f.count("sys_min"), 39);
    EXPECT_EQ(f.count("sys_hour"), 0) << "the hour has not ended";

    feedMinutes(f, 60, 61);  // the first write after 23:00 writes 22:59 and rolls 22:00 up
    f.settle();
    EXPECT_EQ(f.count("sys_hour"), 1);
    const std::string h = num(hour0);
    EXPECT_NEAR(real(f, "SELECT cpu FROM sys_hour WHERE t = " + h), 39.5, 1e-9);
    EXPECT_NEAR(real(f, "SELECT cpu_max FROM sys_hour WHERE t = " + h), 59, 1e-9);
    EXPECT_EQ(f.value("SELECT battery FROM sys_hour WHERE t = " + h), std::nullopt);
    // Sums over the hour's 40 machine minutes: "a" was there in 20 of them.
    EXPECT_EQ(f.value("SELECT cpu FROM app_hour WHERE app = 'a' AND t = " + h), 30);
    EXPECT_EQ(f.value("SELECT mem FROM app_hour WHERE app = 'b' AND t = " + h), 1059);
    EXPECT_EQ(f.value("SELECT v FROM meta WHERE k = 'rollup'"), hour0 + 3600);

    // Idle from 23:05 to 01:10: the write at 01:10 rolls up 23:00 (00:00 has no minutes).
    feedMinutes(f, 61, 65);
    feedMinutes(f, 190, 192);
    f.settle();
    EXPECT_EQ(f.count("sys_hour"), 2);
    EXPECT_NEAR(real(f, "SELECT cpu FROM sys_hour WHERE t = " + num(hour0 + 3600)), 2, 1e-9);  // minutes 0..4
    EXPECT_EQ(f.value("SELECT v FROM meta WHERE k = 'rollup'"), hour0 + 3 * 3600);
    EXPECT_EQ(f.count("sys_min"), 40 + 5 + 1) << "minute rows stay for eight days";
}

TEST(HistoryRollup, AMinuteFlushedAfterItsHourWasRolledUpStillReachesTheHourTables) {
    StoreFixture f;
    feedMinutes(f, 57, 59);  // 22:57, 22:58 pending
    f.settle();
    // The 22:59 sample was taken before the hour turned but reaches the queue after it, and its
    // write of 22:58 rolls 22:00 up while 22:59 is still in the accumulator.
    f.clock.setNow(at(hour0 + 3600 + 1));
    f.store->record(sample(hour0 + 59 * 60 + 50, 90, {app("a", 30), app("late", 12)}));
    f.settle();
    EXPECT_EQ(f.value("SELECT v FROM meta WHERE k = 'rollup'"), hour0 + 3600);
    EXPECT_NEAR(real(f, "SELECT cpu FROM sys_hour WHERE t = " + num(hour0)), 57.5, 1e-9);

    f.feed(sample(hour0 + 3600 + 2, 0));  // writes 22:59
    f.settle();
    const std::string h = num(hour0);
    EXPECT_NEAR(real(f, "SELECT cpu FROM sys_hour WHERE t = " + h), (57 + 58 + 90) / 3.0, 1e-9);
    EXPECT_NEAR(real(f, "SELECT cpu_max FROM sys_hour WHERE t = " + h), 90, 1e-9);
    EXPECT_EQ(f.value("SELECT cpu FROM app_hour WHERE app = 'late' AND t = " + h), 4);
    EXPECT_NEAR(real(f, "SELECT cpu FROM app_hour WHERE app = 'a' AND t = " + h), (60 + 30) / 3.0, 1e-9);
    EXPECT_EQ(f.count("sys_hour"), 1);
}

TEST(HistoryRollup, AStoredRollupTimeInTheFutureDoesNotStopPruning) {
    TempDir dir;
    {
        SqliteDb db;  // a file copied from a machine whose clock ran ahead
        ASSERT_TRUE(db.open(dir / "history.sqlite"));
        {
            HistoryStore made(dir.path());
        }
        db.run("INSERT INTO meta VALUES('rollup', ?)", {std::string_view("4102444800")});  // 2100
        db.run("INSERT INTO sys_min(t, cpu) VALUES(?, 5)", {int64_t(hour0 - 9 * 86400)});
        // It recorded until now, so the present clock follows its record.
        db.run("INSERT INTO sys_min(t, cpu) VALUES(?, 5)", {int64_t(hour0)});
        db.run("INSERT INTO app_min(t, app, cpu) VALUES(?, 'x', 5)", {int64_t(hour0 - 9 * 86400)});
        db.run("INSERT INTO sys_hour(t, cpu) VALUES(?, 5)", {int64_t(hour0 - 100 * 86400)});
        db.run("INSERT INTO sys_hour(t, cpu) VALUES(?, 5)", {int64_t(hour0 - 10 * 86400)});
    }
    FakeClock clock(at(hour0 + 30));
    HistoryStore store(dir.path(), clock);
    store.record(sample(hour0 + 30, 10));
    store.record(sample(hour0 + 90, 10));
    store.flushNow();
    SqliteDb peek;
    ASSERT_TRUE(peek.open(store.path()));
    EXPECT_EQ(peek.scalar("SELECT COUNT(*) FROM sys_min WHERE t < " + num(hour0)), 0);
    EXPECT_EQ(peek.scalar("SELECT COUNT(*) FROM app_min"), 0);
    EXPECT_EQ(peek.scalar("SELECT COUNT(*) FROM sys_hour"), 1) << "the 10-day-old hour stays, the 100-day-old one goes";
    EXPECT_EQ(peek.scalar("SELECT v FROM meta WHERE k = 'rollup'"), hour0);
}

// A week of minute rows and 80 days of hour rows, then, with no time server to vouch for the date, the
// date steps 400 days ahead for 75 s, 10 days ahead, a day behind, and the application starts once
// under a date 400 days ahead: every row stays, no stored minute is overwritten, the minutes carry the
// date they were read under, those read under the date behind the history are held back until it is put
// right and then placed when they were read, those under a date ahead are kept and served under that
// date but not once it is put right, and the rows past their time still go at the next hour.
TEST(HistoryRollup, AClockThatJumpsDeletesNoHistory) {
    const int64_t day = 86400, ahead = 400 * day;
    TempDir dir;
    {
        HistoryStore made(dir.path());
    }
    {
        SqliteDb db;
        ASSERT_TRUE(db.open(dir / "history.sqlite"));
        auto seed = [&](const char* table, int64_t from, int64_t to, int64_t step, bool app) {
            db.run(std::string("WITH RECURSIVE s(t) AS (SELECT ?1 UNION ALL SELECT t + ?3 FROM s WHERE t + ?3 < ?2) "
                               "INSERT INTO ") +
                       table + (app ? "(t, app, name, cpu) SELECT t, 'a', 'A', 7 FROM s" : "(t, cpu) SELECT t, 7 FROM s"),
                   {from, to, step});
        };
        for (bool app : {false, true}) {
            seed(app ? "app_min" : "sys_min", hour0 - 7 * day, hour0, 60, app);        // 10080 kept
            seed(app ? "app_min" : "sys_min", hour0 - 9 * day, hour0 - 9 * day + 600, 60, app);  // 10 past 8 days
            seed(app ? "app_hour" : "sys_hour", hour0 - 80 * day, hour0, 3600, app);     // 1920 kept
            seed(app ? "app_hour" : "sys_hour", hour0 - 100 * day, hour0 - 100 * day + 36000, 3600, app);  // 10 past 90 days
        }
        db.run("INSERT INTO meta VALUES('rollup', ?)", {std::string_view(std::to_string(hour0))});
    }
    SqliteDb peek;
    ASSERT_TRUE(peek.open(dir / "history.sqlite"));
    auto count = [&](const std::string& what) { return peek.scalar("SELECT COUNT(*) FROM " + what).value_or(-1); };
    auto past = [&](const char* table, int64_t from, int64_t to) {
        return count(std::string(table) + " WHERE t >= " + num(from) + " AND t < " + num(to));
    };
    auto expectPastKept = [&] {
        for (const char* table : {"sys_min", "app_min"}) {
            EXPECT_EQ(past(table, hour0 - 7 * day, hour0), 10080) << table;
            EXPECT_EQ(count(std::string(table) + " WHERE t < " + num(hour0) + " AND cpu != 7"), 0)
                << table << ": no stored minute is overwritten";
        }
        for (const char* table : {"sys_hour", "app_hour"}) EXPECT_EQ(past(table, hour0 - 80 * day, hour0), 1920) << table;
    };

    FakeClock clock(at(hour0));
    clock.setSynchronized(false);
    auto store = std::make_unique<HistoryStore>(dir.path(), clock);
    // Time passes minute by minute, a sample in each; a jump moves the date alone.
    int minutes = 0;
    auto pass = [&](int n) {
        for (int i = 0; i < n; ++i, ++minutes) {
            clock.advance(60);
            store->record(sample(static_cast<int64_t>(unixSeconds(clock.now())), 50, {app("a", 50, "A")}));
            store->isOpen();
        }
    };
    auto jump = [&](int64_t by) { clock.setNow(clock.now() + std::chrono::seconds(by)); };
    pass(2);
    jump(ahead);  // 400 days ahead for 75 s, and back
    pass(1);
    jump(-ahead);
    pass(1);
    jump(10 * day);  // 10 days ahead, and back
    pass(1);
    jump(-10 * day);
    pass(1);
    jump(-day);  // a day behind, over minutes recorded yesterday, and back
    pass(2);
    jump(day);
    pass(2);
    store->flushNow();
    expectPastKept();
    // Nothing vouched for the date: the minutes read ahead moved back as it was put right.
    EXPECT_EQ(past("sys_min", hour0 + 10 * day, hour0 + 10 * day + 3600), 0) << "the minute read 10 days ahead";
    EXPECT_EQ(past("sys_min", hour0 + ahead, hour0 + ahead + 3600), 0) << "the minute read 400 days ahead";
    EXPECT_EQ(past("sys_min", hour0, hour0 + 3600), minutes) << "every minute, when it was read";

    // A start under a date 400 days ahead: its minutes are kept, and shown while that date stands.
    store.reset();
    clock.advance(60);
    jump(ahead);
    store = std::make_unique<HistoryStore>(dir.path(), clock);
    pass(2);
    store->flushNow();
    EXPECT_EQ(count("sys_min WHERE t >= " + num(hour0 + ahead)), 2) << "the two since";
    auto newest = [&] {
        auto points = await<std::vector<HistoryPoint>>([&](auto done) {
            store->series(Metric::cpu, TimeSpan::week, OnServiceQueue(std::move(done)));
        });
        return points.empty() ? 0 : static_cast<int64_t>(unixSeconds(points.back().time));
    };
    EXPECT_GE(newest(), hour0 + ahead);
    // Then one at the right time.
    store.reset();
    clock.advance(60);
    jump(-ahead);
    store = std::make_unique<HistoryStore>(dir.path(), clock);
    expectPastKept();
    EXPECT_LT(newest(), hour0 + day);

    // Ordinary time on: the hour ends, is rolled up, and only what is past its time goes.
    pass(60);
    store->flushNow();
    expectPastKept();
    for (const char* table : {"sys_min", "app_min"}) EXPECT_EQ(past(table, 0, hour0 - 8 * day), 0) << table;
    for (const char* table : {"sys_hour", "app_hour"}) EXPECT_EQ(past(table, 0, hour0 - 90 * day), 0) << table;
    EXPECT_EQ(count("sys_hour WHERE t = " + num(hour0)), 1);
    EXPECT_EQ(peek.scalar("SELECT v FROM meta WHERE k = 'rollup'"), hour0 + 3600);
}

TEST(HistoryRollup, RetentionFollowsTheClockAndIsClamped) {
    const int64_t day = 86400;
    auto seed = [&](StoreFixture& f) {
        for (int64_t age : {int64_t(3600), 10 * day, 29 * day, 31 * day, 100 * day, 20000 * day}) {
            f.peek.run("INSERT INTO sys_hour(t, cpu) VALUES(?, 1)", {hour0 - age});
            f.peek.run("INSERT INTO app_hour(t, app, cpu) VALUES(?, 'a', 1)", {hour0 - age});
        }
    };
    struct Case {
        int64_t days;
        double kept;
    };
    const Case cases[] = {{30, 3}, {90, 4}, {0, 1}, {-5, 1}, {INT64_MAX, 6}, {INT64_MIN, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        StoreFixture f;
        seed(f);
        f.store->applyRetention(c.days);
        f.settle();
        EXPECT_EQ(f.count("sys_hour"), c.kept);
        EXPECT_EQ(f.count("app_hour"), c.kept);
        EXPECT_EQ(f.store->retentionDays(), c.days);
    }

    // Later rollups keep the new retention: two days on, the 29-day-old hour is past 30 days.
    StoreFixture f;
    seed(f);
    f.store->applyRetention(30);
    f.feed(sample(hour0 + 2 * day + 5, 1));
    f.feed(sample(hour0 + 2 * day + 65, 1));
    f.settle();
    EXPECT_EQ(f.count("sys_hour WHERE t < " + num(hour0)), 2);
    EXPECT_EQ(f.count("app_hour WHERE t < " + num(hour0)), 2);
}

TEST(HistoryRollup, AnOldLayoutGainsTheDiskWriteColumnAndItsNullsCountZero) {
    TempDir dir;
    const std::string path = dir / "history.sqlite";
    {
        SqliteDb db;
        ASSERT_TRUE(db.open(path));
        for (const char* table : {"app_min", "app_hour"})
            db.exec((std::string("CREATE TABLE ") + table +
                     "(t INTEGER, app TEXT, name TEXT, cpu REAL, mem REAL, energy REAL, disk REAL, net REAL, gpu "
                     "REAL, PRIMARY KEY(t, app)) WITHOUT ROWID")
                        .c_str());
        db.run("INSERT INTO app_min VALUES(?, 'old', 'Old', 10, 5, 1, 40, 0, 0)", {int64_t(hour0 + 60)});
    }
    FakeClock clock(at(hour0 + 120));
    auto store = std::make_unique<HistoryStore>(dir.path(), clock);
    ASSERT_TRUE(store->isOpen());  // waits for the opening, which brings the tables up to date
    SqliteDb peek;
    ASSERT_TRUE(peek.open(path));
    for (const char* table : {"app_min", "app_hour"})
        EXPECT_EQ(peek.scalar(std::string("SELECT COUNT(*) FROM pragma_table_info('") + table +
                              "') WHERE name = 'disk_w'"),
                  1)
            << table;
    EXPECT_EQ(peek.scalar("SELECT cpu FROM app_min WHERE app = 'old'"), 10) << "rows are kept";
    EXPECT_FALSE(peek.scalar("SELECT disk_w FROM app_min WHERE app = 'old'"));

    // Rolled up, the old row's missing disk writes count as zero next to a new row's.
    peek.run("INSERT INTO sys_min(t, cpu) VALUES(?, 1)", {int64_t(hour0 + 60)});
    AppUsage fresh = app("new", 1);
    fresh.diskWrite = 30;
    store->record(sample(hour0 + 120, 1, {fresh}));
    clock.setNow(at(hour0 + 3600 + 5));
    store->flushNow();
    EXPECT_EQ(peek.scalar("SELECT disk_w FROM app_hour WHERE app = 'old'"), 0);
    EXPECT_EQ(peek.scalar("SELECT disk_w FROM app_hour WHERE app = 'new'"), 15);

    // A current file is left as it is.
    auto schema = [&] { return peek.scalar("SELECT length(group_concat(sql, ';')) FROM sqlite_master"); };
    auto before = schema();
    store = std::make_unique<HistoryStore>(dir.path(), clock);
    EXPECT_EQ(schema(), before);
}

TEST(HistoryRollup, TheFileIsPrivateAndTheCommandLineToolSeesTheTables) {
    TempDir dir;
    const std::string folder = dir / "data/Vantory";
    FakeClock clock(at(hour0));
    HistoryStore store(folder, clock);
    store.record(sample(hour0, 1));
    store.flushNow();
    struct stat st{};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::string p = store.path() + suffix;
        ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
    }

    std::string tool;
    for (const char* dirName : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (::access((std::string(dirName) + "/sqlite3").c_str(), X_OK) == 0) {
            tool = std::string(dirName) + "/sqlite3";
            break;
        }
    ASSERT_FALSE(tool.empty()) << "the sqlite3 tool is installed by scripts/deps";
    ToolOptions options;
    options.deadline = test::patienceSpan;
    auto result = runTool(tool, {store.path(), ".schema"}, options);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exitStatus, 0) << result->err;
    const std::string machine =
        "(t INTEGER PRIMARY KEY, cpu REAL, cpu_max REAL, mem REAL, mem_max REAL, gpu REAL, gpu_max REAL,\n"
        "  disk REAL, disk_max REAL, net REAL, net_max REAL, battery REAL, battery_max REAL, heat REAL, heat_max "
        "REAL,\n"
        "  disk_w REAL, net_in REAL, net_out REAL, power REAL);";
    const std::string apps =
        "(t INTEGER, app TEXT, name TEXT, cpu REAL, mem REAL, energy REAL, disk REAL, net REAL, gpu REAL, disk_w "
        "REAL, PRIMARY KEY(t, app)) WITHOUT ROWID;";
    for (const std::string& line :
         {"CREATE TABLE sys_min" + machine, "CREATE TABLE sys_hour" + machine, "CREATE TABLE app_min" + apps,
          "CREATE TABLE app_hour" + apps, std::string("CREATE INDEX app_min_app ON app_min(app, t);"),
          std::string("CREATE INDEX app_hour_app ON app_hour(app, t);"),
          std::string("CREATE TABLE meta(k TEXT PRIMARY KEY, v TEXT);")})
        EXPECT_NE(result->out.find(line), std::string::npos) << line << "\n in:\n" << result->out;
    EXPECT_EQ(store.isOpen(), true);
}

}  // namespace vt::test

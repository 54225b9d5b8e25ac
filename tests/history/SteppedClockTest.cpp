// A real process recording into a real history while libfaketime steps its date: rows leave only as time
// really passes, no stored minute is overwritten, and a computer switched off for a month still sheds
// its old rows within a day. The process keeps time on the boot clock sped up as much as its date, so
// an hour passes in a second (a tenth of a second for the month), and the kernel never vouches for the
// date.
#include <cstdlib>
#include <ctime>

#include "HistoryTestSupport.h"
#include "base/RunTool.h"

namespace vt::test {
namespace {

constexpr int64_t hour = 3600, day = 86400;

struct Seeded {
    int64_t now;      // the real date the rows lead up to
    int64_t minutes;  // start of the oldest minute row, two hours short of the eight days
    int64_t hours;    // start of the oldest hour row, two hours short of the 90 days
};

// Minute rows for eight days and hour rows for 90 days up to the hour before `end` (two hours short of
// each, so that the hours the process runs through take none of them), all with CPU 7, as a history
// recorded until `end` leaves them.
Seeded seed(const std::string& folder, int64_t end) {
    const int64_t h0 = end / hour * hour;
    const Seeded s{end, h0 - 8 * day + 2 * hour, h0 - 90 * day + 2 * hour};
    { HistoryStore made(folder); }
    SqliteDb db;
    EXPECT_TRUE(db.open(folder + "/history.sqlite"));
    auto fill = [&](const std::string& table, int64_t from, int64_t step, bool app) {
        db.run("WITH RECURSIVE s(t) AS (SELECT ?1 UNION ALL SELECT t + ?3 FROM s WHERE t + ?3 < ?2) INSERT INTO " +
                   table + (app ? "(t, app, name, cpu) SELECT t, 'a', 'a', 7 FROM s" : "(t, cpu) SELECT t, 7 FROM s"),
               {from, h0, step});
    };
    for (bool app : {false, true}) {
        fill(app ? "app_min" : "sys_min", s.minutes, 60, app);
        fill(app ? "app_hour" : "sys_hour", s.hours, hour, app);
    }
    db.run("INSERT OR REPLACE INTO meta VALUES('rollup', ?)", {std::string_view(std::to_string(h0))});
    db.run("INSERT OR REPLACE INTO meta VALUES('recorded', ?)", {std::string_view(std::to_string(end))});
    return s;
}

// Runs the recording process once: its date starts at what `file` says, then each phase
// "<offset>:<seconds>" sets the date's offset from the real one and records for that long. The seconds it
// ran on its sped clock, the opening included.
double run(const std::string& folder, const std::string& file, int speed, const std::vector<std::string>& phases) {
    EXPECT_FALSE(std::string(VT_LIBFAKETIME).empty()) << "libfaketime is installed by scripts/deps";
    std::vector<std::string> args{folder, file, std::to_string(speed)};
    args.insert(args.end(), phases.begin(), phases.end());
    ToolOptions options;
    options.deadline = std::chrono::seconds(60);
    options.environment = std::vector<std::string>{
        std::string("LD_PRELOAD=") + VT_LIBFAKETIME, "FAKETIME_TIMESTAMP_FILE=" + file, "FAKETIME_NO_CACHE=1",
        "FAKETIME_DONT_FAKE_MONOTONIC=1", "TZ=UTC", "TMPDIR=" + folder};
    // A sanitized build's runtime wants to come first; libfaketime does not get in its way.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.environment->push_back(std::string("ASAN_OPTIONS=verify_asan_link_order=0:") + (asan ? asan : ""));
    if (const char* ubsan = std::getenv("UBSAN_OPTIONS")) options.environment->push_back(std::string("UBSAN_OPTIONS=") + ubsan);
    auto result = runTool(VT_RECORDING_CHILD, args, options);
    EXPECT_TRUE(result && result->exitStatus == 0) << (result ? result->err : "not started");
    return result ? std::atof(result->out.c_str()) : 0;
}

struct Counts {
    double sysMin, appMin, sysHour, appHour, overwritten;
};

Counts counts(const std::string& folder, const Seeded& s, int64_t spared) {
    SqliteDb db;
    EXPECT_TRUE(db.open(folder + "/history.sqlite"));
    auto count = [&](const std::string& table, int64_t from) {
        return db.scalar("SELECT COUNT(*) FROM " + table + " WHERE t >= ? AND t < ?", {from, s.now / hour * hour})
            .value_or(-1);
    };
    return Counts{count("sys_min", s.minutes + spared), count("app_min", s.minutes + spared),
                  count("sys_hour", s.hours + spared), count("app_hour", s.hours + spared),
                  db.scalar("SELECT (SELECT COUNT(*) FROM sys_min WHERE t < ?1 AND cpu != 7) + "
                            "(SELECT COUNT(*) FROM app_min WHERE t < ?1 AND cpu != 7)",
                            {s.now / hour * hour})
                      .value_or(-1)};
}

TEST(HistoryUnderASteppedClock, RowsLeaveOnlyAsTimeReallyPasses) {
    struct Case {
        const char* what;
        std::string startsAt;                         // the date's offset when the first run starts
        std::vector<std::vector<std::string>> runs;  // the phases of each run of the process
        bool catchesUp;  // the last run starts past the newest row: its oldest rows may go as it catches up
    };
    const Case cases[] = {
        {"400 days ahead for 65 minutes, then put right", "+0", {{"+0:300", "+400d:3900", "+0:300"}}, false},
        {"10 days ahead for 65 minutes", "+0", {{"+0:300", "+10d:3900"}}, false},
        {"a day behind for 65 minutes, over yesterday's minutes", "+0", {{"+0:300", "-1d:3900"}}, false},
        {"20 hours ahead for 75 seconds, as a hardware clock on local time at boot", "+0",
         {{"+0:120", "+20h:75", "+0:120"}}, false},
        // The second start finds the date 400 days past the newest row and catches up 32 times as fast
        // as time passes: in 65 minutes, 35 hours.
        {"a restart under a clock 400 days ahead", "+0", {{"+0:300", "+400d:600"}, {"+400d:3900"}}, true},
    };
    const int speed = 3600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir / "Vantory", file = dir / "faketime";
        const Seeded s = seed(folder, static_cast<int64_t>(std::time(nullptr)));
        dir.write("faketime", c.startsAt + " x" + std::to_string(speed) + "\n");
        // The rows that may go: those that really grew old while the process ran (its opening too takes
        // a while of its sped clock), and those the catch-up after a restart takes early.
        double passed = 0;
        for (size_t i = 0; i < c.runs.size(); ++i)
            passed += run(folder, file, speed, c.runs[i]) *
                      (c.catchesUp && i + 1 == c.runs.size() ? RecordedTime::catchUp : 1.0);
        const int64_t spared = static_cast<int64_t>(passed) / hour * hour + hour;
        const Counts kept = counts(folder, s, spared), all = counts(folder, s, 0);
        std::printf("%s: of %lld minute and %lld hour rows kept sys_min %.0f, app_min %.0f, sys_hour %.0f, "
                    "app_hour %.0f; overwritten %.0f\n",
                    c.what, static_cast<long long>((s.now / hour * hour - s.minutes) / 60),
                    static_cast<long long>((s.now / hour * hour - s.hours) / hour), all.sysMin, all.appMin, all.sysHour,
                    all.appHour, all.overwritten);
        const double minutes = static_cast<double>((s.now / hour * hour - s.minutes - spared) / 60);
        const double hours = static_cast<double>((s.now / hour * hour - s.hours - spared) / hour);
        EXPECT_EQ(kept.sysMin, minutes);
        EXPECT_EQ(kept.appMin, minutes);
        EXPECT_EQ(kept.sysHour, hours);
        EXPECT_EQ(kept.appHour, hours);
        EXPECT_EQ(kept.overwritten, 0) << "no stored minute is overwritten";
    }
}

// Switched off for a month, with nothing to vouch for the date when it starts again: within a day the
// rows past their time are gone, and the rest stay.
TEST(HistoryUnderASteppedClock, AComputerSwitchedOffForAMonthShedsItsOldRowsWithinADay) {
    TempDir dir;
    const std::string folder = dir / "Vantory", file = dir / "faketime";
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const Seeded s = seed(folder, now - 30 * day);
    const int speed = 36000;
    dir.write("faketime", "+0 x" + std::to_string(speed) + "\n");
    run(folder, file, speed, {"+0:86400"});
    SqliteDb db;
    ASSERT_TRUE(db.open(folder + "/history.sqlite"));
    const double end = db.scalar("SELECT MAX(t) FROM sys_min WHERE cpu != 7").value_or(0);
    ASSERT_GT(end, static_cast<double>(now + day - hour));
    auto count = [&](const std::string& where) { return db.scalar("SELECT COUNT(*) FROM " + where).value_or(-1); };
    std::printf("a month switched off, then a day on: sys_min %.0f, sys_hour %.0f of them from before\n",
                count("sys_min WHERE cpu = 7"), count("sys_hour WHERE cpu = 7"));
    // Hour rows from a day inside the 90 days on were all kept.
    const int64_t inside = (static_cast<int64_t>(end) - 89 * day) / hour * hour + hour;
    for (const char* table : {"sys_hour", "app_hour"}) {
        EXPECT_EQ(count(std::string(table) + " WHERE t < " + std::to_string(int64_t(end) - 90 * day - hour)), 0)
            << table << ": older than 90 days";
        EXPECT_EQ(count(std::string(table) + " WHERE cpu = 7 AND t >= " + std::to_string(inside)),
                  static_cast<double>((s.now / hour * hour - inside) / hour))
            << table << ": the rest stay";
    }
    for (const char* table : {"sys_min", "app_min"})
        EXPECT_EQ(count(std::string(table) + " WHERE cpu = 7"), 0) << table << ": older than eight days";
}

}  // namespace
}  // namespace vt::test

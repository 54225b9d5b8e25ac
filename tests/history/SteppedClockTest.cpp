// A real process recording into a real history while libfaketime steps its date: rows leave only as time
// really passes, or once a witness vouches for the date; no stored minute is overwritten; and after a
// restart with a right date the charts and today's totals are today's from the first minutes. The process
// keeps time on the boot clock sped up as much as its date, so an hour passes in a second (a minute in a
// second where the first minutes are looked at), and the kernel never vouches for the date. Its hardware
// clock, where a case has one, is a file of the test's own system root.
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "HistoryTestSupport.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/RunTool.h"
#include "base/SupportFolder.h"

namespace vt::test {
namespace {

constexpr int64_t hour = 3600, day = 86400;

struct Seeded {
    int64_t now;      // the date the rows lead up to
    int64_t minutes;  // start of the oldest minute row, two hours short of the eight days
    int64_t hours;    // start of the oldest hour row, two hours short of the 90 days
};

// Minute rows for eight days and hour rows for 90 days up to the hour before `end` (two hours short of
// each, so that the hours the process runs through take none of them), all with CPU 7 and disk writes of
// 100 bytes a second, as a history recorded until `end` leaves them.
Seeded seed(const std::string& folder, int64_t end) {
    const int64_t h0 = end / hour * hour;
    const Seeded s{end, h0 - 8 * day + 2 * hour, h0 - 90 * day + 2 * hour};
    { HistoryStore made(folder); }
    SqliteDb db;
    EXPECT_TRUE(db.open(folder + "/history.sqlite"));
    auto fill = [&](const std::string& table, int64_t from, int64_t step, bool app) {
        db.run("WITH RECURSIVE s(t) AS (SELECT ?1 UNION ALL SELECT t + ?3 FROM s WHERE t + ?3 < ?2) INSERT INTO " +
                   table +
                   (app ? "(t, app, name, cpu) SELECT t, 'a', 'a', 7 FROM s" : "(t, cpu, disk_w) SELECT t, 7, 100 FROM s"),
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

// A hardware clock in a system root of the test's own, reading `seconds`.
std::string hardwareClockAt(TempDir& dir, int64_t seconds) {
    EXPECT_TRUE(makeFolders(dir / "root/sys/class/rtc/rtc0"));
    dir.write("root/sys/class/rtc/rtc0/since_epoch", std::to_string(seconds) + "\n");
    return dir / "root";
}

// A number of a report; 0 where it has none (a chart without points has no newest one).
double number(const Json& report, const char* key) {
    const Json* v = json::find(report, key);
    return v && v->is_number() ? v->get<double>() : 0;
}

struct Ran {
    double seconds = 0;          // the seconds it ran on its sped clock, the opening included
    std::vector<Json> reports;  // what the charts served at each "report" phase
};

// Runs the recording process once: its date starts at what `file` says, then each phase sets the date's
// offset from the real one and records for a while, or reports (see RecordingChild.cpp).
Ran run(const std::string& folder, const std::string& file, int speed, const std::vector<std::string>& phases,
        const std::string& hardwareRoot = "") {
    EXPECT_FALSE(std::string(VT_LIBFAKETIME).empty()) << "libfaketime is installed by scripts/deps";
    std::vector<std::string> args{folder, file, std::to_string(speed)};
    if (!hardwareRoot.empty()) args.insert(args.end(), {"--hardware-clock", hardwareRoot});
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
    Ran ran;
    if (!result) return ran;
    for (std::string_view line : split(result->out, '\n')) {
        if (line.empty()) continue;
        if (line.front() == '{') {
            if (auto j = json::parse(line)) ran.reports.push_back(*j);
        } else {
            ran.seconds = std::atof(std::string(line).c_str());
        }
    }
    return ran;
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
        std::vector<std::vector<std::string>> runs;  // the phases of each run of the process
        bool hardwareClock;  // a hardware clock at the real date
        double shift;        // how far the date recorded (and its alerts') lies behind the date at "report"
    };
    // The process's opening takes minutes of its sped clock, as if it started minutes after the newest
    // row: its hardware clock vouches for the date it starts under in the cases that step while it runs.
    const Case cases[] = {
        {"400 days ahead for 65 minutes, then put right", {{"+0:300", "+400d:3900", "report", "+0:300"}}, true,
         400 * day},
        {"10 days ahead for 65 minutes", {{"+0:300", "+10d:3900", "report"}}, true, 10 * day},
        {"a day behind for 65 minutes, over yesterday's minutes", {{"+0:300", "-1d:3900", "report"}}, true, -day},
        {"20 hours ahead for 75 seconds, as a hardware clock on local time at boot",
         {{"+0:120", "+20h:75", "report", "+0:120"}}, true, 20 * hour},
        // The second start finds the date 400 days past the newest row: nothing vouches for it, and the
        // hardware clock, where there is one, says it is wrong. Its minutes carry the date, not believed.
        {"a restart under a clock 400 days ahead for 65 minutes", {{"+0:300", "+400d:600"}, {"+400d:3900", "report"}},
         false, 0},
        {"a restart under a clock 400 days ahead of the hardware clock for 65 minutes",
         {{"+0:300", "+400d:600"}, {"+400d:3900", "report"}}, true, 0},
    };
    const int speed = 3600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir / "Vantory", file = dir / "faketime";
        const Seeded s = seed(folder, static_cast<int64_t>(std::time(nullptr)));
        const std::string root = c.hardwareClock ? hardwareClockAt(dir, s.now) : "";
        dir.write("faketime", "+0 x" + std::to_string(speed) + "\n");
        // The rows that may go: those that really grew old while the process ran (its opening too takes
        // a while of its sped clock).
        double passed = 0;
        std::vector<Json> reports;
        for (const auto& phases : c.runs) {
            Ran ran = run(folder, file, speed, phases, root);
            passed += ran.seconds;
            reports.insert(reports.end(), ran.reports.begin(), ran.reports.end());
        }
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NEAR(number(reports[0], "sampled") - number(reports[0], "recorded"), c.shift, 2);
        const int64_t spared = static_cast<int64_t>(passed) / hour * hour + hour;
        const Counts kept = counts(folder, s, spared), all = counts(folder, s, 0);
        SqliteDb db;
        ASSERT_TRUE(db.open(folder + "/history.sqlite"));
        const double ahead = db.scalar("SELECT COUNT(*) FROM sys_min WHERE t >= ?", {s.now + 300 * day}).value_or(-1);
        std::printf("%s: of %lld minute and %lld hour rows kept sys_min %.0f, app_min %.0f, sys_hour %.0f, "
                    "app_hour %.0f; overwritten %.0f; minutes stamped 300 days or more ahead %.0f\n",
                    c.what, static_cast<long long>((s.now / hour * hour - s.minutes) / 60),
                    static_cast<long long>((s.now / hour * hour - s.hours) / hour), all.sysMin, all.appMin, all.sysHour,
                    all.appHour, all.overwritten, ahead);
        const double minutes = static_cast<double>((s.now / hour * hour - s.minutes - spared) / 60);
        const double hours = static_cast<double>((s.now / hour * hour - s.hours - spared) / hour);
        EXPECT_EQ(kept.sysMin, minutes);
        EXPECT_EQ(kept.appMin, minutes);
        EXPECT_EQ(kept.sysHour, hours);
        EXPECT_EQ(kept.appHour, hours);
        EXPECT_EQ(kept.overwritten, 0) << "no stored minute is overwritten";
    }
}

// Started again after a night or a month switched off, with the date right: whether or not anything
// vouches for it, the 1-hour chart, the newest points and today's totals are today's within the first two
// minutes. Where nothing vouches for the date, nothing of the history goes; where the hardware clock
// agrees with it, the rows past their time go at once.
TEST(HistoryUnderASteppedClock, ARestartWithARightDateShowsTodayAtOnce) {
    struct Case {
        const char* what;
        int64_t off;         // how long the computer was off
        bool hardwareClock;  // a hardware clock at the real date
    };
    const Case cases[] = {
        {"a night switched off, nothing to vouch for the date", 14 * hour, false},
        {"a month switched off, nothing to vouch for the date", 30 * day, false},
        {"a month switched off, the hardware clock agreeing", 30 * day, true},
    };
    const int speed = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir / "Vantory", file = dir / "faketime";
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        const Seeded s = seed(folder, now - c.off);
        const std::string root = c.hardwareClock ? hardwareClockAt(dir, now) : "";
        dir.write("faketime", "+0 x" + std::to_string(speed) + "\n");
        const Ran ran = run(folder, file, speed, {"+0:90", "report", "+0:30", "report"}, root);
        ASSERT_EQ(ran.reports.size(), 2u);
        SqliteDb db;
        ASSERT_TRUE(db.open(folder + "/history.sqlite"));
        for (const Json& r : ran.reports) {
            const double date = number(r, "date");
            std::printf("%s, %.0f s after the start: 1-hour chart %.0f points, newest %.0f s ago; 24-hour chart's "
                        "newest %.0f s ago; today's disk writes %.0f bytes\n",
                        c.what, date - static_cast<double>(now), number(r, "hour"),
                        date - number(r, "hour_newest"), date - number(r, "day_newest"),
                        number(r, "today_disk"));
            // Minutes old, however slowly a busy machine let the samples come; not hours or a month.
            EXPECT_GE(number(r, "hour"), 1);
            EXPECT_LE(date - number(r, "hour_newest"), 900) << "the newest point is today's";
            EXPECT_LE(date - number(r, "day_newest"), 1200);
            // Today's totals: the stored rows of today (a night switched off may have ended after
            // midnight) and the minutes written since the start (60,000 bytes each), none of another day.
            const int64_t midnight = static_cast<int64_t>(date) / day * day;  // the process runs in UTC
            const double fresh =
                number(r, "today_disk") -
                db.scalar("SELECT SUM(disk_w) * 60 FROM sys_min WHERE cpu = 7 AND t >= ?", {midnight}).value_or(0);
            EXPECT_GE(fresh, 60000) << "today's totals hold today's minutes";
            // No more minutes than the run has touched, however many a busy machine's slow turns let the
            // samples spread over.
            const double touched = static_cast<double>(static_cast<int64_t>(date) / 60 - now / 60 + 1);
            EXPECT_LE(fresh, touched * 60000) << touched << " minutes since the start";
            EXPECT_EQ(std::fmod(fresh, 60000), 0) << "and no minute of another day";
            EXPECT_EQ(number(r, "recorded"), number(r, "sampled")) << "recorded with its own date";
        }
        auto count = [&](const std::string& where) { return db.scalar("SELECT COUNT(*) FROM " + where).value_or(-1); };
        const double minuteRows = static_cast<double>((s.now / hour * hour - s.minutes) / 60);
        const double hourRows = static_cast<double>((s.now / hour * hour - s.hours) / hour);
        for (const char* table : {"sys_min", "app_min"})
            EXPECT_EQ(count(std::string(table) + " WHERE cpu = 7"), c.hardwareClock && c.off > 8 * day ? 0 : minuteRows)
                << table;
        // With the date vouched for, the hours of the 90 days before it stay and the older ones go.
        const int64_t last = static_cast<int64_t>(number(ran.reports.back(), "date"));
        const double past = c.hardwareClock ? static_cast<double>((last / hour * hour - 90 * day - s.hours) / hour) : 0;
        for (const char* table : {"sys_hour", "app_hour"})
            EXPECT_EQ(count(std::string(table) + " WHERE cpu = 7"), hourRows - std::max(0.0, past)) << table;
    }
}

}  // namespace
}  // namespace vt::test

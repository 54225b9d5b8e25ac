// A real process recording into a real history while libfaketime steps its date: rows leave only as time
// really passes, or once a time server vouches for the date; no stored minute is overwritten; and after a
// restart with a right date, or one put right while the process runs, the charts and today's totals are
// today's. The process moves its own time (RecordingChild.cpp), so what it records follows its own
// minutes, however slowly a busy machine lets it run; the kernel vouches for its date only where a case
// gives it a time server.
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "HistoryTestSupport.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/RunTool.h"

namespace vt::test {
namespace {

constexpr int64_t hour = 3600, day = 86400;

struct Seeded {
    int64_t now;      // the date the rows lead up to
    int64_t minutes;  // start of the oldest minute row, two hours short of the eight days
    int64_t hours;    // start of the oldest hour row, two hours short of the 90 days
    int64_t minuteRows() const { return (now / hour * hour - minutes) / 60; }
    int64_t hourRows() const { return (now / hour * hour - hours) / hour; }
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

// A number of a report; 0 where it has none (a chart without points has no newest one).
double number(const Json& report, const char* key) {
    const Json* v = json::find(report, key);
    return v && v->is_number() ? v->get<double>() : 0;
}

struct Ran {
    double seconds = 0;          // the seconds it ran on its own clock
    std::vector<Json> reports;  // what the charts served at each "report" phase
};

// Runs the recording process once from the true date `start` (see RecordingChild.cpp).
Ran run(const std::string& folder, const std::string& file, int64_t start, const std::vector<std::string>& phases,
        bool timeServer = false) {
    EXPECT_FALSE(std::string(VT_LIBFAKETIME).empty()) << "libfaketime is installed by scripts/deps";
    std::vector<std::string> args{folder, file, std::to_string(start)};
    if (timeServer) args.push_back("--time-server");
    args.insert(args.end(), phases.begin(), phases.end());
    ToolOptions options;
    options.deadline = std::chrono::seconds(patienceMs / 1000);
    options.environment = std::vector<std::string>{
        std::string("LD_PRELOAD=") + VT_LIBFAKETIME, "FAKETIME_TIMESTAMP_FILE=" + file, "FAKETIME_NO_CACHE=1",
        "FAKETIME_FMT=%s", "FAKETIME_DONT_FAKE_MONOTONIC=1", "TZ=UTC", "TMPDIR=" + folder};
    // A sanitized build's runtime wants to come first; libfaketime does not get in its way.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.environment->push_back(std::string("ASAN_OPTIONS=verify_asan_link_order=0:") + (asan ? asan : ""));
    if (const char* ubsan = std::getenv("UBSAN_OPTIONS")) options.environment->push_back(std::string("UBSAN_OPTIONS=") + ubsan);
    auto result = runTool(VT_RECORDING_CHILD, args, options);
    EXPECT_TRUE(result && result->exitStatus == 0)
        << (!result ? "not started" : result->timedOut ? "still running at the deadline" : result->err);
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

// The rows of each table: all of them, and the seeded ones left (CPU 7) from `from` on.
struct Rows {
    double all[4], seeded[4];
};
constexpr const char* tables[4] = {"sys_min", "app_min", "sys_hour", "app_hour"};

Rows rows(SqliteDb& db, const Seeded& s, int64_t spared) {
    Rows r{};
    for (int i = 0; i < 4; ++i) {
        const std::string table = tables[i];
        const int64_t from = (i < 2 ? s.minutes : s.hours) + spared;
        r.all[i] = db.scalar("SELECT COUNT(*) FROM " + table).value_or(-1);
        r.seeded[i] = db.scalar("SELECT COUNT(*) FROM " + table + " WHERE cpu = 7 AND t >= ?", {from}).value_or(-1);
    }
    return r;
}

// One line per case of the rows of each table before the process ran and after.
void print(const char* what, const Seeded& s, const Rows& after) {
    std::printf("%s:", what);
    for (int i = 0; i < 4; ++i)
        std::printf(" %s %lld -> %.0f (%.0f kept)", tables[i],
                    static_cast<long long>(i < 2 ? s.minuteRows() : s.hourRows()), after.all[i], after.seeded[i]);
    std::printf("\n");
}

TEST(HistoryUnderASteppedClock, RowsLeaveOnlyAsTimeReallyPasses) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> runs;  // the phases of each run of the process
        double shift;  // how far the date recorded (and its alerts') lies behind the date at "report"
    };
    // The first run starts at the newest time recorded, as a restart within the minute, so its date is
    // believed; nothing vouches for it later.
    const Case cases[] = {
        {"400 days ahead for 65 minutes, then put right", {{"+0:300", "+400d:3900", "report", "+0:300"}}, 400 * day},
        {"10 days ahead for 65 minutes", {{"+0:300", "+10d:3900", "report"}}, 10 * day},
        {"a day behind for 65 minutes, over yesterday's minutes", {{"+0:300", "-1d:3900", "report"}}, -day},
        {"20 hours ahead for 75 seconds, as a hardware clock on local time at boot",
         {{"+0:120", "+20h:75", "report", "+0:120"}}, 20 * hour},
        // The second start finds the date 400 days past the newest row, as a hardware clock set as far
        // ahead gives it at boot: nothing vouches for it. Its minutes carry the date, not believed.
        {"a restart under a clock 400 days ahead for 65 minutes", {{"+0:300", "+400d:600"}, {"+400d:3900", "report"}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir / "Vantory", file = dir / "faketime";
        const Seeded s = seed(folder, static_cast<int64_t>(std::time(nullptr)));
        // The rows that may go: those that really grew old while the process ran.
        double passed = 0;
        std::vector<Json> reports;
        for (const auto& phases : c.runs) {
            Ran ran = run(folder, file, s.now + static_cast<int64_t>(passed), phases);
            passed += ran.seconds;
            reports.insert(reports.end(), ran.reports.begin(), ran.reports.end());
        }
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NEAR(number(reports[0], "sampled") - number(reports[0], "recorded"), c.shift, 2);
        const int64_t spared = static_cast<int64_t>(passed) / hour * hour + hour;
        SqliteDb db;
        ASSERT_TRUE(db.open(folder + "/history.sqlite"));
        print(c.what, s, rows(db, s, 0));
        const Rows kept = rows(db, s, spared);
        const double minutes = static_cast<double>(s.minuteRows() - spared / 60);
        const double hours = static_cast<double>(s.hourRows() - spared / hour);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(kept.seeded[i], i < 2 ? minutes : hours) << tables[i];
        const double overwritten =
            db.scalar("SELECT (SELECT COUNT(*) FROM sys_min WHERE t < ?1 AND cpu != 7) + "
                      "(SELECT COUNT(*) FROM app_min WHERE t < ?1 AND cpu != 7)",
                      {s.now / hour * hour})
                .value_or(-1);
        EXPECT_EQ(overwritten, 0) << "no stored minute is overwritten";
    }
}

// Started again after a night or a month switched off, with the date right or put right by hand a few
// minutes after a start a day behind: whether or not anything vouches for it, the 1-hour chart, the
// newest points and today's totals are today's within the first two minutes of the right date, and the
// minutes are recorded with it. Where nothing vouches for the date, nothing of the history goes and no
// stored minute is replaced; where a time server does, the rows past their time go at once.
TEST(HistoryUnderASteppedClock, ARestartWithARightDateShowsTodayAtOnce) {
    struct Case {
        const char* what;
        int64_t off;         // how long the computer was off
        bool timeServer;     // whether a time server keeps the date
        const char* behind;  // the date's offset at the start, put right four minutes later; none: right
    };
    const Case cases[] = {
        {"a night switched off, nothing to vouch for the date", 14 * hour, false, nullptr},
        {"a month switched off, nothing to vouch for the date", 30 * day, false, nullptr},
        {"a month switched off, a time server keeping the date", 30 * day, true, nullptr},
        {"ten minutes switched off, started a day behind and put right", 600, false, "-1d"},
        {"started a day behind within the minute and put right", 20, false, "-1d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir / "Vantory", file = dir / "faketime";
        const int64_t start = static_cast<int64_t>(std::time(nullptr));
        const Seeded s = seed(folder, start - c.off);
        std::vector<std::string> phases{"+0:90", "report", "+0:30", "report"};
        if (c.behind) phases.insert(phases.begin(), std::string(c.behind) + ":240");
        const Ran ran = run(folder, file, start, phases, c.timeServer);
        ASSERT_EQ(ran.reports.size(), 2u);
        // Today's minutes begin once the date is right.
        const int64_t right = start + (c.behind ? 240 : 0);
        SqliteDb db;
        ASSERT_TRUE(db.open(folder + "/history.sqlite"));
        for (const Json& r : ran.reports) {
            const double date = number(r, "date");
            std::printf("%s, %.0f s after the start: 1-hour chart %.0f points, newest %.0f s ago; 24-hour chart's "
                        "newest %.0f s ago; today's disk writes %.0f bytes\n",
                        c.what, date - static_cast<double>(start), number(r, "hour"), date - number(r, "hour_newest"),
                        date - number(r, "day_newest"), number(r, "today_disk"));
            EXPECT_GE(number(r, "hour"), 1);
            EXPECT_LE(date - number(r, "hour_newest"), 120) << "the newest point is today's";
            EXPECT_LE(date - number(r, "day_newest"), 1200);
            // Today's totals: the stored rows of today (a night switched off may have ended after
            // midnight) and the minutes written since the date is right (60,000 bytes each), none of another
            // day.
            const int64_t midnight = static_cast<int64_t>(date) / day * day;  // the process runs in UTC
            const double fresh =
                number(r, "today_disk") -
                db.scalar("SELECT SUM(disk_w) * 60 FROM sys_min WHERE cpu = 7 AND t >= ?", {midnight}).value_or(0);
            EXPECT_GE(fresh, 60000) << "today's totals hold today's minutes";
            const double touched = static_cast<double>(static_cast<int64_t>(date) / 60 - right / 60 + 1);
            EXPECT_LE(fresh, touched * 60000) << touched << " minutes since the date is right";
            EXPECT_EQ(std::fmod(fresh, 60000), 0) << "and no minute of another day";
            EXPECT_EQ(number(r, "recorded"), number(r, "sampled")) << "recorded with its own date";
        }
        const Rows left = rows(db, s, 0);
        print(c.what, s, left);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(left.seeded[i], c.timeServer && c.off > 8 * day ? 0 : s.minuteRows()) << tables[i];
        // With the date vouched for, the hours of the 90 days before it stay and the older ones go.
        const int64_t last = static_cast<int64_t>(number(ran.reports.back(), "date"));
        const double past = c.timeServer ? static_cast<double>((last / hour * hour - 90 * day - s.hours) / hour) : 0;
        for (int i = 2; i < 4; ++i)
            EXPECT_EQ(left.seeded[i], static_cast<double>(s.hourRows()) - std::max(0.0, past)) << tables[i];
    }
}

}  // namespace
}  // namespace vt::test

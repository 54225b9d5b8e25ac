#pragma once
// A history as one recorded until a given date leaves it, for the tests that run a real recording process
// over it: eight days of minute rows and 90 days of hour rows of one app, and what a run left of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "history/HistoryStore.h"
#include "history/SqliteDb.h"

namespace vt::test {

inline constexpr int64_t hour = 3600, day = 86400;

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
inline Seeded seed(const std::string& folder, int64_t end) {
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

// The rows of each table: all of them, the seeded ones left (CPU 7, app "a") from `spared` on, and every
// other row stamped before the seeded history's last hour: one written into or beside a stored minute or
// hour.
struct Rows {
    double all[4], seeded[4], foreign[4];
};
inline constexpr const char* tables[4] = {"sys_min", "app_min", "sys_hour", "app_hour"};

inline Rows rows(SqliteDb& db, const Seeded& s, int64_t spared) {
    Rows r{};
    for (int i = 0; i < 4; ++i) {
        const std::string table = tables[i];
        const std::string ours = i % 2 ? "cpu = 7 AND app = 'a'" : "cpu = 7";
        const int64_t from = (i < 2 ? s.minutes : s.hours) + spared;
        r.all[i] = db.scalar("SELECT COUNT(*) FROM " + table).value_or(-1);
        r.seeded[i] = db.scalar("SELECT COUNT(*) FROM " + table + " WHERE " + ours + " AND t >= ?", {from}).value_or(-1);
        r.foreign[i] =
            db.scalar("SELECT COUNT(*) FROM " + table + " WHERE NOT (" + ours + ") AND t < ?", {s.now / hour * hour})
                .value_or(-1);
    }
    return r;
}

// One line per case of the rows of each table before the process ran and after.
inline void print(const char* what, const Seeded& s, const Rows& after) {
    std::printf("%s:", what);
    for (int i = 0; i < 4; ++i)
        std::printf(" %s %lld -> %.0f (%.0f kept, %.0f foreign)", tables[i],
                    static_cast<long long>(i < 2 ? s.minuteRows() : s.hourRows()), after.all[i], after.seeded[i],
                    after.foreign[i]);
    std::printf("\n");
}

// Checks that every seeded row from `spared` on is there as it was, and that nothing was written into or
// beside a stored minute or hour.
inline void expectKept(SqliteDb& db, const Seeded& s, int64_t spared, const char* what) {
    print(what, s, rows(db, s, 0));
    const Rows kept = rows(db, s, spared);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(kept.seeded[i], i < 2 ? static_cast<double>(s.minuteRows() - spared / 60)
                                        : static_cast<double>(s.hourRows() - spared / hour))
            << tables[i];
        EXPECT_EQ(kept.foreign[i], 0) << tables[i] << ": written into or beside a stored one";
    }
}

}  // namespace vt::test

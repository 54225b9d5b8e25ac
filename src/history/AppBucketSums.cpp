#include "history/AppBucketSums.h"

#include <array>

namespace vt {
namespace {

// Raised whenever the tables or the triggers change, so files made by an earlier layout are rebuilt.
constexpr const char* layout = "2";
constexpr std::array<std::string_view, 6> valueColumns{"cpu", "mem", "energy", "disk", "net", "gpu"};

// Besides the chart buckets each table has coarser sums that only rank the apps: a span is added up
// from a few of the largest buckets inside it and finer ones at its edges. They are added up from the
// level below rather than from the rows, so the hourly rollup re-adds four weeks from four week sums,
// not 672 hour rows. Every level divides the next, and the two tables' levels differ (the sums' key
// has no table).
struct Source {
    std::string_view table;
    int64_t rowSeconds;
    std::array<int64_t, 2> ranking;  // 0: none
};
constexpr std::array<Source, 2> sources{Source{"app_min", 60, {21600, 0}},
                                        Source{"app_hour", 3600, {604800, 2419200}}};
constexpr std::array<std::string_view, 3> triggerKinds{"add", "delete", "update"};

int64_t rowSeconds(TimeSpan span) { return usesHours(span) ? 3600 : 60; }

// A level's bucket size and the level its sums are added up from (0: the source's rows).
struct Level {
    int64_t res;
    int64_t below;
};

// Every level of the source, finest first: the chart buckets of its spans from its rows, then the
// ranking ones, each from the level before it.
std::vector<Level> resolutions(const Source& source) {
    std::vector<Level> out;
    for (TimeSpan span : allTimeSpans)
        if (AppBucketSums::keeps(span) && rowSeconds(span) == source.rowSeconds) out.push_back({bucket(span), 0});
    for (int64_t res : source.ranking)
        if (res > 0) out.push_back({res, out.empty() ? 0 : out.back().res});
    return out;
}

const Source& sourceOf(TimeSpan span) { return sources[usesHours(span) ? 1 : 0]; }

std::string triggerName(const Source& source, std::string_view kind) {
    return std::string(source.table) + "_sum_" + std::string(kind);
}

std::string mark(const Source& source, const std::string& row) {
    std::string values;
    for (Level level : resolutions(source)) {
        const std::string r = sqlInteger(level.res);
        values += (values.empty() ? "(" : ", (") + r + ", " + row + ".t / " + r + " * " + r + ")";
    }
    return "INSERT OR IGNORE INTO app_sum_changed(res, t) VALUES" + values + ";\n";
}

std::string trigger(const Source& source, std::string_view kind) {
    const std::string table(source.table);
    std::string sql = "CREATE TRIGGER " + triggerName(source, kind);
    if (kind == "add") sql += " AFTER INSERT ON " + table + " BEGIN\n" + mark(source, "new");
    else if (kind == "delete") sql += " AFTER DELETE ON " + table + " BEGIN\n" + mark(source, "old");
    else sql += " AFTER UPDATE ON " + table + " BEGIN\n" + mark(source, "old") + mark(source, "new");
    return sql + "END";
}

// The sums of a level's buckets, grouped by bucket and app: from the source's rows for a chart
// level, else from the sums of the level below (?3). ?1 is the resolution; `range` limits the rows or
// sums read to one bucket (starting at ?2) or is empty for all.
std::string addUp(const Source& source, Level level, std::string_view range) {
    const bool rows = level.below == 0;
    std::string names = "res, t, app, name", values = "?1, t / ?1 * ?1, app, MAX(name)";
    for (std::string_view c : valueColumns) {
        const std::string col(c);
        names += ", " + col + "_sum, " + col + "_n, " + col + "_max";
        values += rows ? ", TOTAL(" + col + "), COUNT(" + col + "), MAX(" + col + ")"
                       : ", TOTAL(" + col + "_sum), SUM(" + col + "_n), MAX(" + col + "_max)";
    }
    const std::string where = rows ? (range.empty() ? "" : "WHERE " + std::string(range))
                                   : "WHERE res = ?3" + (range.empty() ? "" : " AND " + std::string(range));
    return "INSERT INTO app_sum(" + names + ") SELECT " + values + " FROM " +
           (rows ? std::string(source.table) : std::string("app_sum")) + " " + where + " GROUP BY t / ?1, app";
}

std::vector<std::string> objectNames() {
    std::vector<std::string> out{"app_sum", "app_sum_app", "app_sum_changed"};
    for (const Source& s : sources)
        for (std::string_view kind : triggerKinds) out.push_back(triggerName(s, kind));
    return out;
}

}  // namespace

bool AppBucketSums::keeps(TimeSpan span) { return bucket(span) > rowSeconds(span); }

std::vector<int64_t> AppBucketSums::levels(TimeSpan span) {
    std::vector<int64_t> out;
    for (Level level : resolutions(sourceOf(span))) out.push_back(level.res);
    return out;
}

std::string AppBucketSums::columnsOf(std::string_view appColumn) {
    const std::string c(appColumn);
    return c + "_sum, " + c + "_n, " + c + "_max";
}

std::vector<int64_t> AppBucketSums::changed(SqliteDb& db, int64_t res, int64_t from) {
    std::vector<int64_t> out;
    SqliteStatement st(db, "SELECT t FROM app_sum_changed WHERE res = ? AND t >= ? ORDER BY t");
    st.bind({res, from});
    while (st.step()) out.push_back(st.integer(0));
    return out;
}

bool AppBucketSums::ensure(SqliteDb& db) {
    if (!db.isOpen()) return false;
    const auto names = objectNames();
    double present = 0;
    for (const std::string& name : names)
        present += db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = ?", {std::string_view(name)}).value_or(0);
    bool current = false;
    {
        // Finished before the drop: SQLite refuses to drop a table while a statement is still reading.
        SqliteStatement version(db, "SELECT v FROM meta WHERE k = 'app_sum'");
        current = version.step() && version.textView(0) == layout;
    }
    if (present == static_cast<double>(names.size()) && current) return true;
    if (!db.exec("BEGIN IMMEDIATE")) return false;
    drop(db);
    if (make(db) && db.exec("COMMIT")) return true;
    db.exec("ROLLBACK");
    return false;
}

void AppBucketSums::drop(SqliteDb& db) {
    for (const Source& s : sources)
        for (std::string_view kind : triggerKinds) db.exec(("DROP TRIGGER IF EXISTS " + triggerName(s, kind)).c_str());
    db.exec("DROP TABLE IF EXISTS app_sum");
    db.exec("DROP TABLE IF EXISTS app_sum_changed");
}

bool AppBucketSums::make(SqliteDb& db) {
    std::string columns;
    for (std::string_view c : valueColumns) {
        const std::string col(c);
        columns += ", " + col + "_sum REAL, " + col + "_n INTEGER, " + col + "_max REAL";
    }
    bool ok = db.exec(("CREATE TABLE app_sum(res INTEGER, t INTEGER, app TEXT, name TEXT" + columns +
                       ", PRIMARY KEY(res, t, app)) WITHOUT ROWID")
                          .c_str()) &&
              db.exec("CREATE TABLE app_sum_changed(res INTEGER, t INTEGER, PRIMARY KEY(res, t)) WITHOUT ROWID");
    for (const Source& s : sources) {
        for (Level level : resolutions(s)) {
            SqliteStatement fill(db, addUp(s, level, ""));
            ok = ok && fill.ok();
            fill.bind({level.res, int64_t(0), level.below}).run();
        }
        for (std::string_view kind : triggerKinds) ok = ok && db.exec(trigger(s, kind).c_str());
    }
    // One app's buckets of a level with each metric's sum and count, for its chart series: the rows
    // are kept in time order, so an app's year of days would be a page read for every day. Made after
    // the filling, which is faster.
    std::string covered;
    for (std::string_view c : valueColumns) covered += ", " + std::string(c) + "_sum, " + std::string(c) + "_n";
    ok = ok && db.exec(("CREATE INDEX app_sum_app ON app_sum(res, app, t" + covered + ")").c_str());
    return ok && db.exec((std::string("INSERT OR REPLACE INTO meta VALUES('app_sum', '") + layout + "')").c_str());
}

void AppBucketSums::refresh(SqliteDb& db) {
    std::vector<std::pair<int64_t, int64_t>> buckets;
    {
        SqliteStatement st(db, "SELECT res, t FROM app_sum_changed ORDER BY res, t");
        while (st.step()) buckets.emplace_back(st.integer(0), st.integer(1));
    }
    if (buckets.empty()) return;
    SqliteStatement remove(db, "DELETE FROM app_sum WHERE res = ?1 AND t = ?2"),
        done(db, "DELETE FROM app_sum_changed WHERE res = ?1 AND t = ?2");
    // Finest level first: a coarser bucket is added up from the finer ones, made again just before.
    for (const Source& source : sources)
        for (Level level : resolutions(source)) {
            SqliteStatement add(db, addUp(source, level, "t >= ?2 AND t < ?2 + ?1"));
            for (auto [res, t] : buckets)
                if (res == level.res) {
                    remove.bind({res, t}).run();
                    add.bind({res, t, level.below}).run();
                }
        }
    for (auto [res, t] : buckets) done.bind({res, t}).run();
}

}  // namespace vt

// The read side of the history store: chart series, top apps, apps at a moment, totals, size, erase.
#include <algorithm>
#include <cstdint>
#include <sys/stat.h>
#include <unordered_map>

#include "base/LocalDay.h"
#include "history/AppBucketSums.h"
#include "history/HistoryStore.h"

namespace vt {
namespace {

std::string_view machineTable(TimeSpan span) { return usesHours(span) ? "sys_hour" : "sys_min"; }
std::string_view appTable(TimeSpan span) { return usesHours(span) ? "app_hour" : "app_min"; }

uint64_t fileSize(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

// Statements name only fixed tables and columns and the span's bucket; every value is bound. The
// app queries group by `+app`: without the plus SQLite walks the whole (app, t) index to group and
// reads every row ever kept, where a range of the (t, app) key reads only the span.

std::vector<HistoryPoint> HistoryStore::querySeries(Metric m, TimeSpan span) {
    std::vector<HistoryPoint> out;
    if (!db_.isOpen()) return out;
    const int64_t since = static_cast<int64_t>(unixSeconds(clock_.now()) - seconds(span));
    const std::string col(column(m)), b = sqlInteger(bucket(span));
    SqliteStatement st(db_.handle(), "SELECT t/" + b + "*" + b + " AS k, AVG(" + col + "), MAX(" + col +
                                         "_max) FROM " + std::string(machineTable(span)) + " WHERE t >= ? AND " +
                                         col + " IS NOT NULL GROUP BY k ORDER BY k");
    st.bind({since});
    while (st.step()) {
        if (st.isNull(1)) continue;
        out.push_back(HistoryPoint{dateFromUnix(static_cast<double>(st.integer(0))), st.real(1), st.real(2)});
    }
    return out;
}

// One pass in key order, added up here, gives the same figures as grouping by app in SQLite plus one
// bucket query per app, in a fraction of the time: SQLite's grouping sorts every row of the span by
// app (0.3 s over a week of minutes), and each per-app query looks every row of the app up again
// through the (app, t) index. Where the buckets' sums are kept, the pass reads the rows of the first
// bucket (only partly inside the span) and the sums of the later ones: a week is 10 000 sums instead
// of 300 000 minute rows.
std::vector<AppHistory> HistoryStore::queryTopApps(Metric m, TimeSpan span, int64_t limit) {
    std::vector<AppHistory> out;
    if (!db_.isOpen()) return out;
    const int64_t since = static_cast<int64_t>(unixSeconds(clock_.now()) - seconds(span));
    const std::string col(appColumn(m)), apps(appTable(span)), machines(machineTable(span));
    const int64_t b = bucket(span);
    const int64_t slots = buckets(span) + 1;  // the bucket holding `since` and every later one
    const int64_t start = since / b * b;
    const bool summed = sums_ && AppBucketSums::keeps(span);

    // Recorded minutes or hours of the span: time without the app counts as zero in its average.
    double n = db_.scalar("SELECT COUNT(*) FROM " + machines + " WHERE t >= ?", {since}).value_or(0);
    if (n < 1) n = 1;

    struct Bucket {
        int64_t slot;
        double sum;
        int64_t count;
    };
    // Aggregates follow SQL's rules: NULL values are skipped, and an app without any value has no sum.
    struct Tally {
        std::string id;
        std::optional<std::string> name;
        std::optional<double> sum, peak;
        std::vector<Bucket> buckets;  // in slot order, since rows come in time order
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::vector<Tally> tallies;
    std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index;

    // Rows come bucket by bucket with the same apps in the same order, so the app that followed the
    // previous row's app last time is nearly always the next one: a comparison instead of a hash.
    constexpr size_t none = SIZE_MAX;
    std::vector<size_t> successor;
    size_t previous = none;
    auto tallyOf = [&](std::string_view id) -> Tally& {
        size_t current = previous != none ? successor[previous] : none;
        if (current == none || tallies[current].id != id) {
            auto found = index.find(id);
            if (found == index.end()) {
                found = index.emplace(std::string(id), tallies.size()).first;
                tallies.push_back(Tally{std::string(id), {}, {}, {}, {}});
                successor.push_back(none);
            }
            current = found->second;
            if (previous != none) successor[previous] = current;
        }
        previous = current;
        return tallies[current];
    };
    auto addName = [](Tally& tally, std::string_view name) {
        if (name.data() && (!tally.name || name > std::string_view(*tally.name)))  // NULL has no text
            tally.name = std::string(name);
    };
    // `count` values adding up to `sum`, the largest `peak`, in the bucket starting at `t`.
    auto addValues = [&](Tally& tally, int64_t t, double sum, int64_t count, double peak) {
        tally.sum = tally.sum.value_or(0) + sum;
        if (!tally.peak || peak > *tally.peak) tally.peak = peak;
        const int64_t slot = (t / b * b - start) / b;
        if (slot < 0 || slot >= slots) return;
        auto at = std::find_if(tally.buckets.rbegin(), tally.buckets.rend(),
                               [&](const Bucket& k) { return k.slot <= slot; });
        if (at != tally.buckets.rend() && at->slot == slot) {
            at->sum += sum;
            at->count += count;
        } else {
            tally.buckets.insert(at.base(), Bucket{slot, sum, count});
        }
    };
    auto addRows = [&](SqliteStatement& rows) {
        while (rows.step()) {
            Tally& tally = tallyOf(rows.textView(1));
            addName(tally, rows.textView(2));
            if (!rows.isNull(3)) addValues(tally, rows.integer(0), rows.real(3), 1, rows.real(3));
        }
    };

    const std::string rowsSql = "SELECT t, app, name, " + col + " FROM " + apps + " WHERE t >= ? AND t < ?";
    SqliteStatement rows(db_.handle(), rowsSql + " ORDER BY t");
    rows.bind({since, summed ? start + b : INT64_MAX});
    addRows(rows);
    if (summed) {
        // Buckets whose rows changed since they were added up are read row by row.
        const std::vector<int64_t> changed = AppBucketSums::changed(db_, b, start + b);
        for (int64_t t : changed) {
            rows.bind({t, t + b});
            addRows(rows);
        }
        SqliteStatement sums(db_.handle(), "SELECT t, app, name, " + AppBucketSums::columnsOf(col) +
                                               " FROM app_sum WHERE res = ? AND t >= ? ORDER BY t");
        sums.bind({b, start + b});
        auto next = changed.begin();
        while (sums.step()) {
            const int64_t t = sums.integer(0);
            while (next != changed.end() && *next < t) ++next;
            if (next != changed.end() && *next == t) continue;
            Tally& tally = tallyOf(sums.textView(1));
            addName(tally, sums.textView(2));
            if (sums.integer(4) > 0) addValues(tally, t, sums.real(3), sums.integer(4), sums.real(5));
        }
    }

    // Largest sum first; apps without any value last, as SQL sorts NULL below every number.
    std::vector<size_t> order(tallies.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t z) {
        const auto &x = tallies[a].sum, &y = tallies[z].sum;
        if (x.has_value() != y.has_value()) return x.has_value();
        return x && *x > *y;
    });
    if (limit >= 0 && order.size() > static_cast<size_t>(limit)) order.resize(static_cast<size_t>(limit));

    for (size_t i : order) {
        Tally& tally = tallies[i];
        AppHistory app{std::move(tally.id), tally.name.value_or(""), tally.sum ? *tally.sum / n : 0,
                       tally.peak.value_or(0), std::vector<double>(static_cast<size_t>(slots), 0.0)};
        for (const Bucket& k : tally.buckets) app.series[static_cast<size_t>(k.slot)] = k.sum / static_cast<double>(k.count);
        out.push_back(std::move(app));
    }
    return out;
}

std::vector<HistoryStore::AppValue> HistoryStore::queryAppsAt(Metric m, TimeSpan span, Date time, int64_t limit) {
    std::vector<AppValue> out;
    if (!db_.isOpen()) return out;
    const int64_t t0 = static_cast<int64_t>(unixSeconds(time));
    const std::string col(appColumn(m));
    SqliteStatement st(db_.handle(), "SELECT MAX(name), AVG(" + col + ") FROM " + std::string(appTable(span)) +
                                         " WHERE t >= ? AND t < ? GROUP BY +app ORDER BY AVG(" + col +
                                         ") DESC LIMIT ?");
    st.bind({t0, t0 + bucket(span), limit});
    while (st.step()) out.emplace_back(st.text(0), st.real(1));
    return out;
}

HistoryStore::Totals HistoryStore::queryTotals() {
    Totals out;
    if (!db_.isOpen()) return out;
    const Date clockNow = clock_.now();
    const double now = unixSeconds(clockNow);
    const int64_t today = static_cast<int64_t>(unixSeconds(startOfLocalDay(clockNow)));
    const int64_t week = static_cast<int64_t>(now - 604800);

    SqliteStatement day(db_.handle(), "SELECT SUM(disk_w)*60, SUM(net_in)*60, SUM(net_out)*60 FROM sys_min WHERE t >= ?");
    if (day.bind({today}).step()) {
        out.diskWrittenToday = day.real(0);
        out.netInToday = day.real(1);
        out.netOutToday = day.real(2);
    }
    SqliteStatement seven(db_.handle(), "SELECT SUM(net_in)*60, SUM(net_out)*60 FROM sys_min WHERE t >= ?");
    if (seven.bind({week}).step()) {
        out.netIn7 = seven.real(0);
        out.netOut7 = seven.real(1);
    }
    SqliteStatement apps(db_.handle(), "SELECT MAX(name), SUM(COALESCE(disk_w, 0))*60 AS w FROM app_min WHERE t >= ? "
                                       "GROUP BY +app HAVING w > 0 ORDER BY w DESC LIMIT 5");
    apps.bind({today});
    while (apps.step()) out.appDiskToday.emplace_back(apps.text(0), apps.real(1));
    return out;
}

std::optional<Date> HistoryStore::queryOldest() {
    auto t = db_.scalar("SELECT MIN(t) FROM (SELECT MIN(t) AS t FROM sys_hour UNION SELECT MIN(t) FROM sys_min)");
    if (!t) return std::nullopt;
    return dateFromUnix(*t);
}

void HistoryStore::series(Metric m, TimeSpan span, Completion<std::vector<HistoryPoint>> completion) {
    queue_->async([this, m, span, completion = std::move(completion)] {
        if (completion) completion(querySeries(m, span));
    });
}

void HistoryStore::topApps(Metric m, TimeSpan span, int64_t limit,
                           Completion<std::vector<AppHistory>> completion) {
    queue_->async([this, m, span, limit, completion = std::move(completion)] {
        if (completion) completion(queryTopApps(m, span, limit));
    });
}

void HistoryStore::appsAt(Metric m, TimeSpan span, Date time, int64_t limit,
                          Completion<std::vector<AppValue>> completion) {
    queue_->async([this, m, span, time, limit, completion = std::move(completion)] {
        if (completion) completion(queryAppsAt(m, span, time, limit));
    });
}

void HistoryStore::totals(Completion<Totals> completion) {
    queue_->async([this, completion = std::move(completion)] {
        if (completion) completion(queryTotals());
    });
}

void HistoryStore::size(Completion<uint64_t, std::optional<Date>> completion) {
    queue_->async([this, completion = std::move(completion)] {
        uint64_t bytes = fileSize(path_) + fileSize(path_ + "-wal") + fileSize(path_ + "-shm");
        std::optional<Date> oldest = db_.isOpen() ? queryOldest() : std::nullopt;
        if (completion) completion(bytes, oldest);
    });
}

void HistoryStore::erase(Completion<bool> completion) {
    queue_->async([this, completion = std::move(completion)] {
        // All or nothing: a failure part way (another process holding the file, a full disk) leaves
        // every row where it was, and the caller is told.
        bool erased = db_.isOpen() && db_.exec("BEGIN IMMEDIATE");
        // Without the sums' triggers the deletes empty whole tables at once instead of row by row.
        if (erased) AppBucketSums::drop(db_);
        for (const char* sql : {"DELETE FROM sys_min", "DELETE FROM sys_hour", "DELETE FROM app_min",
                                "DELETE FROM app_hour"})
            erased = erased && db_.exec(sql);
        erased = erased && AppBucketSums::make(db_) && db_.exec("COMMIT");
        if (erased) {
            sums_ = true;
            db_.exec("VACUUM");
            // VACUUM writes the smaller file into the WAL; fold it back so the files really shrink.
            db_.exec("PRAGMA wal_checkpoint(TRUNCATE)");
            acc_.reset();
        } else if (db_.isOpen()) {
            db_.exec("ROLLBACK");
        }
        if (completion) completion(erased);
    });
}

}  // namespace vt

// Feeds the history store eight days of two-second samples with 150 apps (a real desktop's count once
// every helper and tool it ran is an app) through its real code (record, the minute flush, the hourly
// rollup), then loads a year of hour rows for the same apps and times every query over every span, and
// the control socket's "history" request as its connection thread answers it. Prints the per-sample
// cost, flush and rollup percentiles, and a table of query percentiles against the goals
// (sample < 20 µs, flush < 2 ms, query and request p95 < 25 ms).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iomanip>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../Percentile.h"
#include "agents/AgentsMonitor.h"
#include "base/Clock.h"
#include "base/MainPoster.h"
#include "control/Control.h"
#include "history/HistoryStore.h"
#include "history/IntegrityWalk.h"
#include "history/MinuteAccumulator.h"
#include "history/MinuteSample.h"
#include "history/SqliteDb.h"
#include "records/Snapshot.h"
#include "sampler/CountingSources.h"
#include "sampler/Sampler.h"

using namespace vt;
using Steady = std::chrono::steady_clock;

namespace {

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using vt::bench::percentile;

struct Row {
    std::string what;
    double p50, p95;
    std::optional<double> goal;  // milliseconds, for p95
};

void print(const std::vector<Row>& rows) {
    std::cout << std::left << std::setw(34) << "measure" << std::right << std::setw(12) << "p50 ms" << std::setw(12)
              << "p95 ms" << std::setw(12) << "goal ms" << "  verdict\n";
    for (const Row& r : rows) {
        std::cout << std::left << std::setw(34) << r.what << std::right << std::fixed << std::setprecision(3)
                  << std::setw(12) << r.p50 << std::setw(12) << r.p95;
        if (r.goal) std::cout << std::setw(12) << *r.goal << "  " << (r.p95 < *r.goal ? "ok" : "OVER");
        std::cout << "\n";
    }
}

constexpr int kApps = 150;

// A sample shaped like a busy desktop: many apps with long desktop-entry ids and 400 processes (which
// the history must not copy).
Snapshot makeSnapshot() {
    Snapshot s;
    s.cpu.cores.assign(16, 0.2);
    s.memory.total = 32ull << 30;
    s.battery.present = true;
    s.disk.volumes.push_back(Volume{"root", "/", 1ull << 40, 1ull << 39, true});
    for (int i = 0; i < kApps; ++i) {
        AppUsage a;
        a.id = "/usr/share/applications/org.example.Application" + std::to_string(i) + ".desktop";
        a.name = "Application " + std::to_string(i);
        a.bundlePath = a.id;
        a.pids = {1000 + i, 2000 + i};
        s.apps.push_back(a);
    }
    for (int i = 0; i < 400; ++i) {
        ProcessSample p;
        p.pid = 1000 + i;
        p.name = "process-" + std::to_string(i);
        s.processes.push_back(p);
    }
    return s;
}

void vary(Snapshot& s, std::mt19937& rng, int64_t unix) {
    std::uniform_real_distribution<double> u(0, 1);
    s.time = dateFromUnix(static_cast<double>(unix));
    s.cpu.total = u(rng);
    s.memory.app = static_cast<uint64_t>(u(rng) * 8e9);
    s.memory.wired = 2'000'000'000;
    s.gpu.utilization = u(rng) * 0.3;
    s.disk.readRate = u(rng) * 5e6;
    s.disk.writeRate = u(rng) * 2e6;
    s.network.inRate = u(rng) * 1e6;
    s.network.outRate = u(rng) * 2e5;
    s.battery.percent = 40 + u(rng) * 60;
    s.sensors.cpu = 45 + u(rng) * 40;
    s.power.system = u(rng) < 0.9 ? std::optional<double>(5 + u(rng) * 30) : std::nullopt;
    for (AppUsage& a : s.apps) {
        a.cpu = u(rng) * 120;
        a.memory = static_cast<uint64_t>(u(rng) * 2e9);
        a.energy = u(rng) * 8;
        a.diskRead = u(rng) * 1e5;
        a.diskWrite = u(rng) * 1e5;
        a.netIn = u(rng) * 5e4;
        a.netOut = u(rng) * 1e4;
        a.gpu = u(rng) * 0.1;
    }
    // The order of apps changes from sample to sample, as their impact does.
    std::rotate(s.apps.begin(), s.apps.begin() + 1, s.apps.end());
}

template <class R, class Call>
double timeQuery(Call call) {
    std::promise<R> done;
    auto answer = done.get_future();
    auto start = Steady::now();
    call([&done](R r) { done.set_value(std::move(r)); });
    answer.wait();
    return ms(Steady::now() - start);
}

}  // namespace

int main() {
    // VANTORY_BENCH_HISTORY names a folder kept by an earlier run (VANTORY_BENCH_KEEP): its history is
    // queried as it is, without recording one first, and kept.
    const char* kept = std::getenv("VANTORY_BENCH_HISTORY");
    const bool reuse = kept && *kept;
    const bool keep = reuse || std::getenv("VANTORY_BENCH_KEEP");
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = reuse ? std::string(kept) : std::string(tmp && *tmp ? tmp : "/tmp") + "/vantory-bench-history-XXXXXX";
    if (!reuse && !mkdtemp(folder.data())) return 1;

    const int64_t day = 86400;
    const int64_t end = 1'767'225'600;  // 2026-01-01 00:00 UTC
    const int64_t start = end - 8 * day;
    FakeClock clock(dateFromUnix(static_cast<double>(start)));
    std::mt19937 rng(7);
    Snapshot snap = makeSnapshot();

    // The per-sample work itself: extracting the small copy and folding it into the minute.
    std::vector<double> extract, fold;
    {
        MinuteAccumulator acc;
        for (int i = 0; i < 60'000; ++i) {
            vary(snap, rng, start + 2 * (i % 30));
            auto a = Steady::now();
            MinuteSample m = MinuteSample::from(snap);
            auto b = Steady::now();
            acc.fold(std::move(m));
            auto c = Steady::now();
            if (i % 30 == 29) acc.reset();
            extract.push_back(ms(b - a));
            fold.push_back(ms(c - b));
        }
    }

    std::vector<double> record, flushes, rollups;
    auto ingestStart = Steady::now();
    if (!reuse) {
        HistoryStore store(folder, clock);
        store.setRetentionDays(400);
        const int64_t samples = 8 * day / 2;
        for (int64_t i = 0; i < samples; ++i) {
            int64_t t = start + 2 * i;
            vary(snap, rng, t);
            clock.setNow(snap.time);
            auto a = Steady::now();
            store.record(snap);
            record.push_back(ms(Steady::now() - a));
            if (t % 60 == 58) {
                store.isOpen();  // waits until the minute's samples are folded
                clock.setNow(dateFromUnix(static_cast<double>(t + 1)));
                auto f0 = Steady::now();
                store.flushNow();
                double took = ms(Steady::now() - f0);
                // The first minute written in an hour also rolls the previous hour up.
                (t / 60 % 60 == 0 ? rollups : flushes).push_back(took);
            }
        }
    }
    double ingestSeconds = std::chrono::duration<double>(Steady::now() - ingestStart).count();

    // A year of hour rows before the eight days just recorded.
    if (!reuse) {
        SqliteDb db;
        db.open(folder + "/history.sqlite");
        db.exec("BEGIN");
        SqliteStatement sys(db, "INSERT OR REPLACE INTO sys_hour VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        SqliteStatement app(db,
                            "INSERT OR REPLACE INTO app_hour(t, app, name, cpu, mem, energy, disk, net, gpu, disk_w) "
                            "VALUES(?,?,?,?,?,?,?,?,?,?)");
        std::uniform_real_distribution<double> u(0, 1);
        for (int64_t h = end - 365 * day; h < start; h += 3600) {
            sys.bind({h, u(rng) * 100, 100.0, u(rng) * 1e10, 1e10, u(rng) * 30, 30.0, u(rng) * 1e6, 1e7, u(rng) * 1e6,
                      1e7, u(rng) * 100, 100.0, 60.0, 90.0, u(rng) * 1e6, u(rng) * 1e6, u(rng) * 1e5, 20.0})
                .run();
            for (const AppUsage& a : snap.apps)
                app.bind({h, std::string_view(a.id), std::string_view(a.name), u(rng) * 100, u(rng) * 1e9, u(rng) * 5,
                          u(rng) * 1e5, u(rng) * 1e5, u(rng) * 0.1, u(rng) * 1e5})
                    .run();
        }
        db.exec("COMMIT");
        std::cout << "rows: sys_min " << db.scalar("SELECT COUNT(*) FROM sys_min").value_or(0) << ", app_min "
                  << db.scalar("SELECT COUNT(*) FROM app_min").value_or(0) << ", sys_hour "
                  << db.scalar("SELECT COUNT(*) FROM sys_hour").value_or(0) << ", app_hour "
                  << db.scalar("SELECT COUNT(*) FROM app_hour").value_or(0) << "\n";
    }

    std::vector<Row> rows;
    std::vector<double> perSample(extract.size());
    for (size_t i = 0; i < extract.size(); ++i) perSample[i] = extract[i] + fold[i];
    rows.push_back({"sample: extract (caller)", percentile(extract, 0.5), percentile(extract, 0.95), {}});
    rows.push_back({"sample: fold (history queue)", percentile(fold, 0.5), percentile(fold, 0.95), {}});
    rows.push_back({"sample: extract + fold", percentile(perSample, 0.5), percentile(perSample, 0.95), 0.020});
    // Only what was recorded here: a kept history's rows would read 0 ms against their goals.
    if (!reuse) {
        // The call as the main thread sees it; its tail is the wake-up of the history thread.
        rows.push_back({"sample: record() call", percentile(record, 0.5), percentile(record, 0.95), {}});
        rows.push_back({"minute flush", percentile(flushes, 0.5), percentile(flushes, 0.95), 2});
        // Once an hour: the rollup, the pruning and the WAL checkpoint.
        rows.push_back({"minute flush + hourly rollup", percentile(rollups, 0.5), percentile(rollups, 0.95), {}});
    }

    {
        clock.setNow(dateFromUnix(static_cast<double>(end)));
        HistoryStore store(folder, clock);
        store.setRetentionDays(400);
        const int runs = 25;
        auto measure = [&](const std::string& what, auto once) {
            std::vector<double> v;
            once();  // warm the page cache and SQLite's
            for (int i = 0; i < runs; ++i) v.push_back(once());
            rows.push_back({what, percentile(v, 0.5), percentile(v, 0.95), 25});
        };
        for (TimeSpan span : allTimeSpans) {
            std::string label(toString(span));
            measure("series cpu " + label, [&] {
                return timeQuery<std::vector<HistoryPoint>>(
                    [&](auto done) { store.series(Metric::cpu, span, OnServiceQueue(done)); });
            });
            measure("topApps cpu " + label, [&] {
                return timeQuery<std::vector<AppHistory>>(
                    [&](auto done) { store.topApps(Metric::cpu, span, OnServiceQueue(done)); });
            });
            measure("topApps heat " + label, [&] {
                return timeQuery<std::vector<AppHistory>>(
                    [&](auto done) { store.topApps(Metric::heat, span, OnServiceQueue(done)); });
            });
            Date mid = dateFromUnix(static_cast<double>((end - static_cast<int64_t>(seconds(span)) / 2) /
                                                        bucket(span) * bucket(span)));
            measure("appsAt cpu " + label, [&] {
                return timeQuery<std::vector<HistoryStore::AppValue>>(
                    [&](auto done) { store.appsAt(Metric::cpu, span, mid, OnServiceQueue(done)); });
            });
        }
        measure("totals", [&] {
            return timeQuery<HistoryStore::Totals>([&](auto done) { store.totals(OnServiceQueue(done)); });
        });
        // The same figures through SQLite's grouping by app (the (app, t) index), for comparison.
        SqliteDb plain;
        plain.open(folder + "/history.sqlite");
        auto plainTop = [&](TimeSpan span) {
            const std::string apps = usesHours(span) ? "app_hour" : "app_min", b = std::to_string(bucket(span));
            const int64_t since = end - static_cast<int64_t>(seconds(span));
            auto t0 = Steady::now();
            SqliteStatement top(plain, "SELECT app, MAX(name), SUM(cpu), MAX(cpu) FROM " + apps +
                                                    " WHERE t >= ? GROUP BY app ORDER BY SUM(cpu) DESC LIMIT 6");
            top.bind({since});
            std::vector<std::string> ids;
            while (top.step()) ids.push_back(top.text(0));
            SqliteStatement each(plain, "SELECT t/" + b + "*" + b + ", AVG(cpu) FROM " + apps +
                                                     " WHERE app = ? AND t >= ? GROUP BY t/" + b);
            for (const std::string& id : ids) each.bind({std::string_view(id), since}).run();
            return ms(Steady::now() - t0);
        };
        for (TimeSpan span : {TimeSpan::week, TimeSpan::year}) {
            std::vector<double> v;
            for (int i = 0; i < 3; ++i) v.push_back(plainTop(span));
            rows.push_back({"(plain SQL topApps " + std::string(toString(span)) + ")", percentile(v, 0.5),
                            percentile(v, 0.95), {}});
        }
        {
            std::vector<double> v;
            for (int i = 0; i < 3; ++i) {
                auto t0 = Steady::now();
                SqliteStatement st(plain, "SELECT MAX(name), SUM(COALESCE(disk_w, 0))*60 AS w FROM app_min "
                                                   "WHERE t >= ? GROUP BY app HAVING w > 0 ORDER BY w DESC LIMIT 5");
                st.bind({end - 86400}).run();
                v.push_back(ms(Steady::now() - t0));
            }
            rows.push_back({"(plain SQL totals, apps of today)", percentile(v, 0.5), percentile(v, 0.95), {}});
        }
        {
            // The request's own services; "history" asks neither the sampler nor the agents anything.
            PostQueue unused;
            Sampler sampler(unused.poster(), std::make_unique<test::CountingSources>());
            std::filesystem::create_directories(folder + "/home");
            AgentsMonitor agents(unused.poster(), Clock::system(), ClaudeReader(folder + "/home/.claude"),
                                 CodexReader(folder + "/home/.codex"));
            for (const char* span : {"1h", "24h", "7d", "30d", "1y"})
                for (const char* metric : {"cpu", "heat"})
                    measure(std::string("control history ") + metric + " " + span, [&] {
                        const Json args{{"metric", metric}, {"span", span}};
                        auto t0 = Steady::now();
                        std::optional<std::string> reply = Control::slow("history", args, sampler, store, agents);
                        const double took = ms(Steady::now() - t0);
                        if (!reply || reply->find("\"top_apps\"") == std::string::npos) std::cout << "history request failed\n";
                        return took;
                    });
        }
        measure("size", [&] {
            return timeQuery<int>(
                [&](auto done) { store.size(OnServiceQueue([done](uint64_t, std::optional<Date>) { done(1); })); });
        });
        {
            // The background check: one piece of the file per hourly rollup, over a whole pass.
            IntegrityWalk walk;
            std::vector<double> steps;
            int64_t entries = 0;
            while (walk.rounds() == 0) {
                auto t0 = Steady::now();
                entries += walk.step(plain, HistoryStore::checkedPerHour);
                steps.push_back(ms(Steady::now() - t0));
            }
            rows.push_back({"integrity check, one hour's piece", percentile(steps, 0.5), percentile(steps, 0.95), {}});
            std::cout << "integrity check: a pass over " << entries << " rows and index entries in " << steps.size()
                      << " hours\n";
        }
        // A file whose app sums an earlier version laid out gets them made again when it is opened
        // (on the history queue): the cost of that migration over the year.
        double remade = 0;
        {
            plain.exec("UPDATE meta SET v = 'earlier' WHERE k = 'app_sum'");
            auto o0 = Steady::now();
            HistoryStore reopened(folder, clock);
            reopened.isOpen();  // waits for the opening
            remade = ms(Steady::now() - o0);
        }
        double erased = 0;
        if (!keep) {
            auto e0 = Steady::now();
            timeQuery<int>([&](auto done) { store.erase(OnServiceQueue([done](bool) { done(1); })); });
            erased = ms(Steady::now() - e0);
        }
        std::cout << "ingest of " << record.size() << " samples: " << std::fixed << std::setprecision(1)
                  << ingestSeconds << " s; erase: " << erased << " ms; opening with the app sums made again: " << remade
                  << " ms\n";
    }
    print(rows);
    if (keep) {
        std::cout << "kept " << folder << "\n";
    } else {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    return 0;
}

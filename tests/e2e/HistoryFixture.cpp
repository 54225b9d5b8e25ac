// Builds the history database that the end-to-end runs start from, through the real history store: 26
// hours of one sample per minute with smooth, repeatable figures and a few apps, so every chart, total
// and busiest-apps list has something to show; given a number of days, one sample an hour over those days
// before the 26 hours, which the store rolls up into its hour rows (a long history for the month and year
// charts). Usage: vantory-e2e-history <support folder> [unix time of the last sample; now by default]
// [days of hourly samples before it; none by default].
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Clock.h"
#include "history/HistoryStore.h"
#include "records/Snapshot.h"

namespace {

constexpr int kMinutes = 26 * 60;

vt::AppUsage app(const char* name, double cpu, double memoryMB, double write, double in) {
    vt::AppUsage a;
    a.id = std::string("proc:") + name;
    a.name = name;
    a.cpu = cpu;
    a.memory = static_cast<uint64_t>(memoryMB * 1e6);
    a.diskWrite = write;
    a.netIn = in;
    a.energy = cpu / 20;
    return a;
}

vt::Snapshot sampleAt(vt::Date time, int i) {
    const double wave = 0.5 + 0.5 * std::sin(i / 47.0);
    const double slow = 0.5 + 0.5 * std::sin(i / 301.0);
    vt::Snapshot s;
    s.time = time;
    s.cpu.total = 0.08 + 0.5 * wave * slow;
    s.memory.total = 16'000'000'000;
    s.memory.app = static_cast<uint64_t>(5e9 + 4e9 * slow);
    s.memory.wired = 2'000'000'000;
    s.gpu.utilization = 0.05 + 0.3 * wave;
    s.disk.readRate = 2e6 * wave;
    s.disk.writeRate = 1e6 + 4e6 * slow;
    s.network.inRate = 3e5 + 2e6 * wave * wave;
    s.network.outRate = 1e5 + 3e5 * slow;
    s.battery.present = true;
    s.battery.percent = 40 + 50 * slow;
    s.sensors.cpu = 45 + 30 * wave;
    s.apps = {app("Browser", 80 * wave, 1800, 4e5, 1.5e6 * wave), app("Editor", 20 + 10 * slow, 900, 2e5, 1e4),
              app("Builder", 150 * wave * slow, 1200, 2e6 * slow, 0), app("Music", 4, 300, 0, 5e4)};
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: vantory-e2e-history <support folder> [unix time] [days]\n", stderr);
        return 2;
    }
    const double end = argc > 2 ? std::strtod(argv[2], nullptr) : vt::unixSeconds(std::chrono::system_clock::now());
    const long days = argc > 3 ? std::clamp(std::strtol(argv[3], nullptr, 10), 0L, 3650L) : 0;
    const vt::Date last = vt::dateFromUnix(std::floor(end / 60) * 60);
    const vt::Date first = last - std::chrono::minutes(kMinutes);
    vt::FakeClock clock(first - std::chrono::hours(24 * days));
    vt::HistoryStore store(argv[1], clock);
    if (days > 0) store.setRetentionDays(std::max<int64_t>(days + 2, vt::HistoryStore::defaultRetentionDays));
    if (!store.isOpen()) {
        std::fprintf(stderr, "vantory-e2e-history: cannot open %s\n", store.path().c_str());
        return 1;
    }
    // The store reads the clock on its own queue when it rolls minutes into hours: the clock enters an
    // hour only once everything before that hour is folded in.
    const auto hourOf = [](vt::Date d) { return static_cast<int64_t>(vt::unixSeconds(d)) / 3600; };
    for (long h = 24 * days; h > 0; --h) {
        const vt::Date t = first - std::chrono::hours(h);
        store.flushNow();
        clock.setNow(t);
        store.record(sampleAt(t, static_cast<int>(h * 7)));
    }
    for (int i = 0; i <= kMinutes; ++i) {
        const vt::Date t = last - std::chrono::minutes(kMinutes - i);
        if (hourOf(t) != hourOf(clock.now())) store.flushNow();
        clock.setNow(t);
        store.record(sampleAt(t, i));
    }
    clock.setNow(last + std::chrono::minutes(1));
    store.flushNow();
    return 0;
}

// One simulated day of 2-second samples (43,200) through AlertEngine::check, with a busy machine's app
// list: 160 apps, a third of them moving data every sample (so their hour lists stay full), some writing,
// one busy app, a growing one, pressure and heat stretches that come and go. Prints the mean cost of one
// check; it must stay far below a millisecond.
#include <benchmark/benchmark.h>

#include <random>

#include "alerts/AlertEngine.h"

namespace vt {
namespace {

constexpr int kSamplesPerDay = 43'200;
constexpr int kApps = 160;
constexpr int kVariants = 256;  // distinct samples cycled through the day

std::vector<Snapshot> makeSamples() {
    std::mt19937 random(42);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Snapshot> samples(kVariants);
    for (int v = 0; v < kVariants; ++v) {
        Snapshot& s = samples[v];
        for (int i = 0; i < kApps; ++i) {
            AppUsage a;
            a.id = "/usr/share/applications/app" + std::to_string(i) + ".desktop";
            a.name = "App " + std::to_string(i);
            a.isSystem = i % 8 == 7;
            a.cpu = i == 3 ? 120 : unit(random) * (i < 20 ? 60 : 5);
            a.memory = 100'000'000 + static_cast<uint64_t>(unit(random) * 2e9);
            if (i % 3 == 0) {
                a.netIn = unit(random) * 2e6;
                a.netOut = unit(random) * 2e5;
            }
            if (i % 5 == 0) a.diskWrite = unit(random) * 1e6;
            s.apps.push_back(std::move(a));
        }
        s.apps[1].id = "system";
        s.apps[1].isSystem = true;
        s.memory.pressure = v % 64 < 40 ? Pressure::critical : Pressure::normal;
        s.sensors.cpu = v % 128 < 100 ? 97.0 : 70.0;
        s.disk.volumes = {Volume{.name = "root", .path = "/", .total = 500'000'000'000,
                                 .free = 9'000'000'000, .isMain = true}};
    }
    return samples;
}

void BM_CheckOneDay(benchmark::State& state) {
    std::vector<Snapshot> samples = makeSamples();
    const Date start = dateFromUnix(1'765'000'000);
    size_t alerts = 0;
    for (auto _ : state) {
        FakeClock clock(start);
        AlertEngine engine(clock);
        for (int i = 0; i < kSamplesPerDay; ++i) {
            Snapshot& s = samples[static_cast<size_t>(i) % kVariants];
            // Growth for one app, so that the marking pass has something to find.
            s.apps[5].memory = 500'000'000 + static_cast<uint64_t>(i) * 100'000;
            s.time = start + std::chrono::seconds(2 * i);
            alerts += engine.check(s).size();
        }
        benchmark::DoNotOptimize(alerts);
    }
    state.counters["per_check"] = benchmark::Counter(static_cast<double>(kSamplesPerDay),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
    state.counters["alerts_per_day"] = static_cast<double>(alerts) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CheckOneDay)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vt

BENCHMARK_MAIN();

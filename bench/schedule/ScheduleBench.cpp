// What a whole tick costs on this machine, after CPU and memory: every source on its cadence, with
// ticks 2 s apart on a clock moved by hand, so the slow sources (temperatures, battery, sound, Bluetooth)
// come up as often as they would in use. Background mode rests on every other tick.
#include <benchmark/benchmark.h>

#include "sampler/SamplingSchedule.h"
#include "sampler/linux/MachineSources.h"

namespace {

using namespace vt;

void Tick(benchmark::State& state) {
    const bool background = state.range(0) != 0;
    FakeClock clock(std::chrono::system_clock::now(), vt::uptime());
    SamplingSchedule schedule(std::make_unique<MachineSources>(SysRoot::real(), clock), clock);
    std::optional<Snapshot> last;
    auto read = [&] {
        Snapshot s;
        schedule.read(s, [&] { return background; }, last ? &*last : nullptr);
        clock.advance(2);
        last = std::move(s);
    };
    read();  // the first read asks everything and primes the counters
    for (auto _ : state) read();
    state.counters["processes"] = static_cast<double>(last->processes.size());
}
BENCHMARK(Tick)->ArgName("background")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

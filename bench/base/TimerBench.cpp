// How punctually a serial queue's repeating timer fires, the sampler's cadence riding on it: how late its
// first tick comes after the delay asked, and how late each later tick comes after its due time, over
// 40 ticks 50 ms apart. The tests only check that no tick comes early; this is measured on a quiet
// machine (on a quiet one the median lateness stays within a few milliseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/SerialQueue.h"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void TimerLateness(benchmark::State& state) {
    constexpr int ticks = 40;
    constexpr auto delay = 20ms, interval = 50ms;
    std::vector<double> late;
    double first = 0;
    for (auto _ : state) {
        vt::SerialQueue q("bench-timer");
        std::mutex m;
        std::condition_variable done;
        std::vector<Steady::time_point> at;
        const Steady::time_point set = Steady::now();
        q.setTimer(delay, interval, [&] {
            std::lock_guard lock(m);
            at.push_back(Steady::now());
            if (at.size() == ticks) done.notify_one();
        });
        std::unique_lock lock(m);
        done.wait(lock, [&] { return at.size() >= ticks; });
        q.cancelTimer();
        first = ms(at[0] - (set + delay));
        for (size_t k = 0; k < ticks; ++k) late.push_back(ms(at[k] - (set + delay + k * interval)));
    }
    std::sort(late.begin(), late.end());
    state.counters["first_late_ms"] = first;
    state.counters["median_late_ms"] = late[late.size() / 2];
    state.counters["max_late_ms"] = late.back();
}
BENCHMARK(TimerLateness)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

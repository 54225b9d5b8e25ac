// What the sampler pays on every tick for the machine-wide CPU and memory figures, and what a page pays
// for its texts.
#include <benchmark/benchmark.h>

#include "fmt/Fmt.h"
#include "sampler/linux/CPUReader.h"
#include "sampler/linux/MemoryReader.h"

namespace {

using namespace vt;

void CPURead(benchmark::State& state) {
    CPUReader reader;
    for (auto _ : state) benchmark::DoNotOptimize(reader.read());
}
BENCHMARK(CPURead);

void MemoryRead(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(MemoryReader::read());
}
BENCHMARK(MemoryRead);

void FmtNumbers(benchmark::State& state) {
    double x = 1.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Fmt::bytes(x * 1e9));
        benchmark::DoNotOptimize(Fmt::mem(x * 8e9));
        benchmark::DoNotOptimize(Fmt::percent(x / 3));
        x += 0.001;
    }
}
BENCHMARK(FmtNumbers);

void FmtGrouped(benchmark::State& state) {
    int64_t n = 1'234'567;
    for (auto _ : state) benchmark::DoNotOptimize(Fmt::grouped(n++));
}
BENCHMARK(FmtGrouped);

void FmtClock(benchmark::State& state) {
    Date d = std::chrono::system_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(Fmt::clock(d));
}
BENCHMARK(FmtClock);

}  // namespace

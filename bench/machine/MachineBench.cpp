// What the machine readers cost the sampler on each tick: every reader once, on a fixture laptop
// (GPU, disks, Wi-Fi, battery, hwmon chips, RAPL) and on the machine the benchmark runs on.
#include <benchmark/benchmark.h>

#include "sampler/linux/BatteryReader.h"
#include "sampler/linux/DiskReader.h"
#include "sampler/linux/EnergyReader.h"
#include "sampler/linux/FanAndPowerReader.h"
#include "sampler/linux/GPUReader.h"
#include "sampler/linux/NetworkReader.h"
#include "sampler/linux/ThermalReader.h"

namespace {

vt::SysRoot laptop() { return vt::SysRoot::at(std::string(VT_FIXTURES) + "/linux/intel-laptop"); }

// One tick's worth of machine reads; temperatures and battery run on every tick here although the
// schedule reads them only every tenth second or so.
void tick(benchmark::State& state, const vt::SysRoot& root) {
    vt::GPUReader gpu(root);
    vt::DiskReader disk(root, vt::Clock::system(), [](const std::string&) { return vt::VolumeSpace{2'000'000'000, 1}; });
    vt::NetworkReader net(root);
    vt::FanAndPowerReader reader(root);
    vt::ThermalReader thermal(root);
    vt::EnergyReader energy(root);
    for (auto _ : state) {
        benchmark::DoNotOptimize(gpu.read());
        benchmark::DoNotOptimize(disk.read());
        benchmark::DoNotOptimize(net.read());
        auto sensors = thermal.read(reader.fans());
        benchmark::DoNotOptimize(vt::BatteryReader::read(sensors.battery, root));
        benchmark::DoNotOptimize(energy.gpuWatts());
        benchmark::DoNotOptimize(energy.packagePower());
        benchmark::DoNotOptimize(reader.systemPower());
    }
}

void BM_TickLaptopFixture(benchmark::State& state) { tick(state, laptop()); }
void BM_TickThisMachine(benchmark::State& state) { tick(state, vt::SysRoot::real()); }

template <typename Fn>
void each(benchmark::State& state, Fn fn) {
    for (auto _ : state) benchmark::DoNotOptimize(fn());
}

void BM_GPU(benchmark::State& state) {
    vt::GPUReader r(laptop());
    each(state, [&] { return r.read(); });
}
void BM_Disk(benchmark::State& state) {
    vt::DiskReader r(laptop(), vt::Clock::system(), [](const std::string&) { return vt::VolumeSpace{2'000'000'000, 1}; });
    each(state, [&] { return r.read(); });
}
void BM_Network(benchmark::State& state) {
    vt::NetworkReader r(laptop());
    each(state, [&] { return r.read(); });
}
void BM_Fans(benchmark::State& state) {
    vt::FanAndPowerReader reader(laptop());
    each(state, [&] { return reader.fans(); });
}
void BM_Thermal(benchmark::State& state) {
    vt::ThermalReader r(laptop());
    each(state, [&] { return r.read({}); });
}
void BM_Battery(benchmark::State& state) {
    auto root = laptop();
    each(state, [&] { return vt::BatteryReader::read(std::nullopt, root); });
}
// The battery's draw, which the power figures fall back on twice a tick where the meters are root-only.
void BM_DischargeWatts(benchmark::State& state) {
    auto root = laptop();
    each(state, [&] { return vt::BatteryReader::dischargeWatts(root); });
}
void BM_GpuWatts(benchmark::State& state) {
    vt::EnergyReader r(laptop());
    each(state, [&] { return r.gpuWatts(); });
}

}  // namespace

BENCHMARK(BM_TickLaptopFixture);
BENCHMARK(BM_TickThisMachine);
BENCHMARK(BM_GPU);
BENCHMARK(BM_Disk);
BENCHMARK(BM_Network);
BENCHMARK(BM_Fans);
BENCHMARK(BM_Thermal);
BENCHMARK(BM_Battery);
BENCHMARK(BM_DischargeWatts);
BENCHMARK(BM_GpuWatts);
BENCHMARK_MAIN();

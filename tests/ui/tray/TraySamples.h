#pragma once
// Samples for the tray tests: a busy machine with something strained in most metrics, and the live
// levels of a few minutes, some lists short and one missing, so padding and stubs show.
#include <map>
#include <vector>

#include "records/Snapshot.h"

namespace vt::ui::test {

inline Snapshot busySample() {
    Snapshot s;
    s.cpu.total = 0.42;
    s.memory.total = 16ull << 30;
    s.memory.app = 9ull << 30;
    s.memory.wired = 2ull << 30;
    s.memory.pressure = Pressure::warning;
    s.gpu.utilization = 0.96;
    s.disk.readRate = 1'234'000;
    s.disk.writeRate = 48'000;
    s.disk.volumes = {Volume{.name = "root", .path = "/", .total = 500'000'000'000, .free = 8'000'000'000, .isMain = true}};
    s.network.outRate = 1'200'000;
    s.network.inRate = 300'000;
    s.battery.present = true;
    s.battery.percent = 9;
    s.sensors.cpu = 71;
    s.sensors.gpu = 96.4;
    return s;
}

inline std::map<Metric, std::vector<double>> busyLive() {
    std::map<Metric, std::vector<double>> live;
    std::vector<double> wave;
    for (int i = 0; i < 20; ++i) wave.push_back((i % 7) / 6.0);
    live[Metric::cpu] = wave;
    live[Metric::memory] = std::vector<double>(20, 0.69);
    live[Metric::gpu] = {0.5, 1.3, 0.96};
    live[Metric::disk] = {0, 0.02, 0.2, 0.05, 0.6};
    live[Metric::network] = {0.1, 0.3, -0.5, 0.8, 0.25, 0.4, 0.7, 0.2, 0.1, 0.05, 0.9, 0.33, 0.12, 0.4};
    live[Metric::heat] = {0.7, 0.72, 0.75, 0.8, 0.9, 0.96};
    return live;  // no battery list
}

}  // namespace vt::ui::test

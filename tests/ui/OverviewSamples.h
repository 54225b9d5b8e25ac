#pragma once
// Whole-machine samples for the overview's tests and pictures: calm, busy and strained machines with
// the figures a person would meet on a laptop, and the apps around the circles' cut-off. The empty
// sample is Snapshot{} itself.
#include <cstdint>
#include <string>

#include "records/Snapshot.h"

namespace vt::ui::test {

inline constexpr uint64_t GiB = 1024ull * 1024 * 1024;

inline AppUsage sampleApp(std::string id, std::string name, double impact, Lean lean, double cpu, uint64_t memory) {
    AppUsage a;
    a.id = std::move(id);
    a.name = std::move(name);
    a.impact = impact;
    a.lean = lean;
    a.cpu = cpu;
    a.memory = memory;
    a.pids = {1000 + int32_t(impact * 10)};
    return a;
}

// Nothing is hot or short: all good.
inline Snapshot calmSample() {
    Snapshot s;
    s.cpu.total = 0.12;
    s.cpu.cores = {0.1, 0.2, 0.05, 0.1, 0.15, 0.1, 0.12, 0.14};
    s.cpu.load = {0.84, 0.7, 0.6};
    s.memory.total = 16 * GiB;
    s.memory.app = 5 * GiB;
    s.memory.wired = GiB + GiB / 2;
    s.memory.compressed = GiB / 4;
    s.gpu.utilization = 0.04;
    s.gpu.memoryInUse = 512ull * 1024 * 1024;
    s.gpu.name = "Intel Iris Xe";
    s.disk.readRate = 1.2e6;
    s.disk.writeRate = 0.3e6;
    s.disk.volumes = {{"root", "/", 512'000'000'000, 210'000'000'000, true}};
    s.network.inRate = 240e3;
    s.network.outRate = 35e3;
    s.network.interface = "wlp2s0";
    s.sensors.cpu = 48.2;
    s.sensors.cpuMax = 55;
    s.power.system = 18.4;
    s.power.apps = 9.2;
    s.apps = {sampleApp("/usr/share/applications/firefox.desktop", "Firefox", 31, Lean::memory, 9, 2 * GiB),
              sampleApp("proc:code", "Code", 14, Lean::cpu, 4, GiB),
              sampleApp("system", "System services", 6, Lean::cpu, 2, GiB / 2),
              sampleApp("proc:rsync", "rsync", 2.5, Lean::disk, 1, GiB / 64),
              sampleApp("proc:slack", "Slack", 0.051, Lean::network, 0.1, GiB / 8),
              sampleApp("proc:idle", "idle helper", 0.05, Lean::cpu, 0, GiB / 128)};
    return s;
}

// Memory under pressure, a warm processor, a battery draining and a fan spinning: busy.
inline Snapshot busySample() {
    Snapshot s = calmSample();
    s.cpu.total = 0.72;
    s.cpu.cores = {0.8, 0.9, 0.6, 0.7, 0.75, 0.65, 0.7, 0.66, 0.8, 0.7};
    s.cpu.load = {3.456, 2.9, 2.1};
    s.memory.app = 11 * GiB;
    s.memory.pressure = Pressure::warning;
    s.gpu.utilization = 0.38;
    s.gpu.memoryInUse = 2 * GiB;
    s.disk.readRate = 48e6;
    s.disk.writeRate = 12e6;
    s.network.inRate = 3.2e6;
    s.network.outRate = 410e3;
    s.battery.present = true;
    s.battery.percent = 63.4;
    s.battery.minutesLeft = 200;
    s.battery.watts = 7.5;
    s.sensors.cpu = 78;
    s.sensors.cpuMax = 86;
    s.sensors.gpu = 71;
    s.sensors.fans = {{1850, 1200, 5000}, {0, 1200, 5000}};
    s.power.system = 32.8;
    s.power.gpu = 6.1;
    s.power.apps = 21.7;
    s.apps = {sampleApp("proc:cc1plus", "cc1plus", 48, Lean::cpu, 310, GiB),
              sampleApp("/usr/share/applications/firefox.desktop", "Firefox", 30, Lean::memory, 24, 4 * GiB),
              sampleApp("/usr/share/applications/blender.desktop", "Blender", 22, Lean::gpu, 40, 3 * GiB),
              sampleApp("agent:Claude Code", "Claude Code", 12, Lean::network, 8, GiB / 2),
              sampleApp("proc:rsync", "rsync", 9, Lean::disk, 6, GiB / 32),
              sampleApp("system", "System services", 7, Lean::cpu, 5, GiB),
              sampleApp("proc:slack", "Slack", 3, Lean::memory, 2, GiB / 2),
              sampleApp("proc:idle", "idle helper", 0.05, Lean::cpu, 0, GiB / 128)};
    return s;
}

// The processor flat out: under strain.
inline Snapshot strainedSample() {
    Snapshot s = busySample();
    s.cpu.total = 0.95;
    s.memory.pressure = Pressure::critical;
    s.sensors.cpuMax = 99;
    return s;
}

// Six builds at a core each and two small apps: six circles near the largest size, which cannot all
// fit at that size in the overview's panel.
inline Snapshot crowdedSample() {
    Snapshot s = busySample();
    s.apps.clear();
    const double impacts[] = {100, 99.4, 99, 98.6, 98.1, 97.5};
    for (int i = 0; i < 6; ++i)
        s.apps.push_back(sampleApp("proc:build" + std::to_string(i), "build " + std::to_string(i + 1), impacts[i],
                                   Lean::cpu, 99.5 - i * 0.3, GiB / 3));
    s.apps.push_back(sampleApp("proc:firefox", "Firefox", 6, Lean::memory, 3, 2 * GiB));
    s.apps.push_back(sampleApp("proc:xterm", "xterm", 1.5, Lean::cpu, 0.4, GiB / 50));
    return s;
}

}  // namespace vt::ui::test

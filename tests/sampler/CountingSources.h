#pragma once
// Sources for the sampling schedule that read no hardware: each call is counted, each process sample
// is told apart by its call number (the pid of its one process), and the flags it was given are kept.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sampler/SamplingSchedule.h"

namespace vt::test {

class CountingSources final : public SamplingSchedule::Sources {
public:
    struct ProcessCall {
        bool network = false;
        bool gpu = false;
    };
    // Shared with the test, which keeps a pointer after handing the sources to the schedule.
    std::map<std::string, int> calls;
    std::vector<ProcessCall> processCalls;
    std::vector<double> volumeEvery;
    std::vector<std::optional<double>> batteryTemperatures;
    std::optional<double> gpuWattsAnswer = 12;
    // The temperature sensors include the battery's; the battery reports a temperature of its own.
    bool batterySensor = true;
    std::optional<double> batteryOwnTemperature;
    double processEnergy = 3.5;
    // The CPU figures, for a test that reads them from a fixture; nothing is read by default.
    std::function<CPUStat()> cpuRead;

    int count(const std::string& name) const {
        auto it = calls.find(name);
        return it == calls.end() ? 0 : it->second;
    }

    CPUStat cpu() override { return cpuRead ? cpuRead() : CPUStat{}; }
    MemoryStat memory() override { return {}; }
    GPUStat gpu() override {
        ++calls["gpu"];
        return {};
    }
    DiskStat disk() override {
        ++calls["disk"];
        return {};
    }
    void setVolumeEvery(double seconds) override { volumeEvery.push_back(seconds); }
    NetworkStat network() override {
        ++calls["network"];
        return {};
    }
    std::vector<Fan> fans() override {
        int n = ++calls["fans"];
        Fan fan;
        fan.rpm = n;
        return {fan};
    }
    SensorStat temperatures(std::vector<Fan> fans) override {
        int n = ++calls["temperatures"];
        SensorStat s;
        s.cpu = 40 + n;
        if (batterySensor) s.battery = 30 + n;
        s.fans = std::move(fans);
        return s;
    }
    BatteryStat battery(std::optional<double> temperature) override {
        ++calls["battery"];
        batteryTemperatures.push_back(temperature);
        BatteryStat b;
        b.present = true;
        b.percent = 50;
        b.temperature = batteryOwnTemperature ? batteryOwnTemperature : temperature;
        return b;
    }
    std::optional<double> gpuWatts() override {
        ++calls["gpuWatts"];
        return gpuWattsAnswer;
    }
    std::optional<double> systemPower() override {
        ++calls["systemPower"];
        return 20;
    }
    std::vector<ProcessSample> processes(bool network, bool gpu) override {
        processCalls.push_back({network, gpu});
        ProcessSample p;
        p.pid = static_cast<int32_t>(processCalls.size());
        p.name = "busy";
        p.energy = processEnergy;
        ProcessSample q = p;
        q.pid += 10000;
        return {p, q};
    }
    void primeProcesses() override { ++calls["primeProcesses"]; }
    int hidden() override { return static_cast<int>(processCalls.size()); }
    AgentTracker::Result agents(const std::vector<ProcessSample>& processes) override {
        ++calls["agents"];
        AgentTracker::Result r;
        AgentSession s;
        s.pid = processes.front().pid;
        r.sessions.push_back(s);
        r.members[s.pid] = "Codex";
        return r;
    }
    std::vector<AppUsage> apps(const std::vector<ProcessSample>& processes,
                               const std::unordered_map<int32_t, std::string>& members, const CPUStat&,
                               const MemoryStat&, int) override {
        ++calls["apps"];
        AppUsage row;
        row.pids = {processes.front().pid};
        auto tool = members.find(processes.front().pid);
        row.id = tool == members.end() ? "proc:busy" : "agent:" + tool->second;
        return {row};
    }
    std::vector<AudioUse> audio() override {
        int n = ++calls["audio"];
        AudioUse a;
        a.name = "player " + std::to_string(n);
        a.output = true;
        return {a};
    }
    std::vector<BluetoothDevice> bluetooth() override {
        int n = ++calls["bluetooth"];
        BluetoothDevice d;
        d.name = "mouse " + std::to_string(n);
        d.percent = 80;
        return {d};
    }
};

}  // namespace vt::test

#pragma once
// Everything a tick reads after CPU and memory, each source on a cadence of its own: the cheap machine
// figures on every tick, temperatures, battery, per-process network, sound users and Bluetooth only when
// their time has come. Background mode (nothing of the program on screen) stretches the cadences, never
// asks the sound server, and on every other tick reuses the last processes, apps and agent sessions
// instead of sampling them again. Lives on the sampler's queue; not thread-safe.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Clock.h"
#include "records/AppUsage.h"
#include "records/ProcessSample.h"
#include "records/Snapshot.h"
#include "records/Stats.h"
#include "sampler/AgentTracker.h"

namespace vt {

class SamplingSchedule {
public:
    // The readers the sampler and the schedule ask, in the order they ask them: the only way the shared
    // sampling code reaches the machine. The machine's own (MachineSources, in sampler/linux) read /proc
    // and /sys; tests count the calls.
    class Sources {
    public:
        virtual ~Sources() = default;
        // Read by the sampler on every tick, before the schedule's own sources.
        virtual CPUStat cpu() = 0;
        virtual MemoryStat memory() = 0;
        virtual GPUStat gpu() = 0;
        virtual DiskStat disk() = 0;
        // How long the disk reader keeps its volume list, seconds (it governs the next disk read).
        virtual void setVolumeEvery(double seconds) = 0;
        virtual NetworkStat network() = 0;
        virtual std::vector<Fan> fans() = 0;
        // The temperatures, carrying `fans` along.
        virtual SensorStat temperatures(std::vector<Fan> fans) = 0;
        // `temperature` stands in for a battery that reports none of its own.
        virtual BatteryStat battery(std::optional<double> temperature) = 0;
        virtual std::optional<double> gpuWatts() = 0;
        virtual std::optional<double> systemPower() = 0;
        // Every process: `network` reads the per-process socket traffic, `gpu` the per-process GPU time.
        virtual std::vector<ProcessSample> processes(bool network, bool gpu) = 0;
        // A first reading of every process's counters and nothing more, so that the next `processes`
        // measures each process's rates from it. Asked once, by the sampler's first read.
        virtual void primeProcesses() = 0;
        // Processes of the last `processes` call that could not be measured.
        virtual int hidden() = 0;
        // The agent sessions among `processes`, and every member process's tool.
        virtual AgentTracker::Result agents(const std::vector<ProcessSample>& processes) = 0;
        virtual std::vector<AppUsage> apps(const std::vector<ProcessSample>& processes,
                                           const std::unordered_map<int32_t, std::string>& members,
                                           const CPUStat& cpu, const MemoryStat& memory, int hidden) = 0;
        virtual std::vector<AudioUse> audio() = 0;
        virtual std::vector<BluetoothDevice> bluetooth() = 0;
    };

    SamplingSchedule(std::unique_ptr<Sources> sources, const Clock& clock);

    // Fills `snapshot` (already holding its time, CPU and memory) with every other source. `background`
    // is asked twice, before and after the disk and network reads, so a switch counts from the next read
    // at the latest; `last` is the previous read's snapshot, reused on background mode's resting ticks.
    void read(Snapshot& snapshot, const std::function<bool()>& background, const Snapshot* last);

    Sources& sources() { return *sources_; }

    // Reads so far, in both modes.
    uint64_t tickCount() const { return tickCount_; }

    // The volume list's lifetime: longer while nothing is on screen.
    static double volumeEvery(bool background) { return background ? 120 : 30; }

private:
    std::unique_ptr<Sources> sources_;
    const Clock& clock_;

    // The last readings of the sources that do not run every tick, and when each was taken (uptime
    // seconds). The stamps start far in the past, so the first read asks every source.
    SensorStat sensors_;
    BatteryStat battery_;
    double batteryAt_ = -1000;
    std::optional<double> lastGPUWatts_;
    uint64_t tickCount_ = 0;
    double sensorsAt_ = -1000;
    double netAt_ = -1000;
    std::vector<AudioUse> audio_;
    double audioAt_ = -1000;
    std::vector<BluetoothDevice> bluetooth_;
    double bluetoothAt_ = -1000;
};

}  // namespace vt

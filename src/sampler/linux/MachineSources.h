#pragma once
// The sampler's sources on this machine: the stateful readers kept for the sampler's life, the process
// sampler with the app identity it names processes by, the agent tracker and the app grouper (naming apps
// from their desktop entries). The application wires them into its Sampler.
#include <memory>

#include "base/Clock.h"
#include "base/SysRoot.h"
#include "sampler/AgentTracker.h"
#include "sampler/AppGrouper.h"
#include "sampler/SamplingSchedule.h"
#include "sampler/linux/CPUReader.h"
#include "sampler/linux/DiskReader.h"
#include "sampler/linux/EnergyReader.h"
#include "sampler/linux/FanAndPowerReader.h"
#include "sampler/linux/GPUReader.h"
#include "sampler/linux/IdentifiedProcesses.h"
#include "sampler/linux/NetworkReader.h"
#include "sampler/linux/ProcessSampler.h"
#include "sampler/linux/ProcessSamplerInfo.h"
#include "sampler/linux/ThermalReader.h"

namespace vt {

class MachineSources final : public SamplingSchedule::Sources {
public:
    // `root` is where /proc and /sys are read; the sound server and the system bus are always the real
    // ones. The machine's own root shares the process-wide fan and power reader.
    explicit MachineSources(SysRoot root = SysRoot::real(), const Clock& clock = Clock::system());

    CPUStat cpu() override { return cpu_.read(); }
    MemoryStat memory() override;
    GPUStat gpu() override { return gpu_.read(); }
    DiskStat disk() override { return disk_.read(); }
    void setVolumeEvery(double seconds) override { disk_.volumeEvery = seconds; }
    NetworkStat network() override { return net_.read(); }
    std::vector<Fan> fans() override { return meters_.fans(); }
    SensorStat temperatures(std::vector<Fan> fans) override { return thermal_.read(std::move(fans)); }
    BatteryStat battery(std::optional<double> temperature) override;
    std::optional<double> gpuWatts() override { return energy_.gpuWatts(); }
    std::optional<double> systemPower() override { return meters_.systemPower(); }
    std::vector<ProcessSample> processes(bool network, bool gpu) override;
    void primeProcesses() override { procs_.sampler.sample(false, false); }
    int hidden() override { return procs_.sampler.hidden(); }
    AgentTracker::Result agents(const std::vector<ProcessSample>& processes) override;
    std::vector<AppUsage> apps(const std::vector<ProcessSample>& processes,
                               const std::unordered_map<int32_t, std::string>& members, const CPUStat& cpu,
                               const MemoryStat& memory, int hidden) override;
    std::vector<AudioUse> audio() override;
    std::vector<BluetoothDevice> bluetooth() override;

private:
    SysRoot root_;
    std::unique_ptr<FanAndPowerReader> ownMeters_;  // only for a root other than the machine's
    FanAndPowerReader& meters_;
    CPUReader cpu_;
    GPUReader gpu_;
    DiskReader disk_;
    NetworkReader net_;
    ThermalReader thermal_;
    EnergyReader energy_;
    IdentifiedProcesses procs_;
    AgentTracker agents_;
    AppGrouper grouper_;
};

}  // namespace vt

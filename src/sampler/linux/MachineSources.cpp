#include "sampler/linux/MachineSources.h"

#include "sampler/linux/AudioReader.h"
#include "sampler/linux/BatteryReader.h"
#include "sampler/linux/BluetoothReader.h"
#include "sampler/linux/DesktopEntries.h"
#include "sampler/linux/MemoryReader.h"

namespace vt {

namespace {

bool isMachineRoot(const SysRoot& root) {
    const SysRoot& real = SysRoot::real();
    return root.proc == real.proc && root.sys == real.sys && root.dev == real.dev;
}

}  // namespace

MachineSources::MachineSources(SysRoot root, const Clock& clock)
    : root_(std::move(root)),
      ownMeters_(isMachineRoot(root_) ? nullptr : std::make_unique<FanAndPowerReader>(root_, clock)),
      meters_(ownMeters_ ? *ownMeters_ : FanAndPowerReader::shared()),
      cpu_(root_),
      gpu_(root_, clock),
      disk_(root_, clock),
      net_(root_, clock),
      thermal_(root_, clock),
      energy_(root_, clock),
      procs_(root_, clock),
      agents_(clock),
      grouper_(DesktopEntries::lookup) {}

MemoryStat MachineSources::memory() { return MemoryReader::read(root_); }

BatteryStat MachineSources::battery(std::optional<double> temperature) {
    return BatteryReader::read(temperature, root_);
}

std::vector<ProcessSample> MachineSources::processes(bool network, bool gpu) {
    // Linux counts no energy per process; the sampler shares the measured package power out by CPU time.
    procs_.sampler.setMachinePower(energy_.packagePower());
    return procs_.sampler.sample(network, gpu);
}

AgentTracker::Result MachineSources::agents(const std::vector<ProcessSample>& processes) {
    return agents_.sessions(processes, procs_.info);
}

std::vector<AppUsage> MachineSources::apps(const std::vector<ProcessSample>& processes,
                                           const std::unordered_map<int32_t, std::string>& members,
                                           const CPUStat& cpu, const MemoryStat& memory, int hidden) {
    return grouper_.group(processes, procs_.info, members, cpu, memory, hidden);
}

std::vector<AudioUse> MachineSources::audio() {
    // Named like the app rows: a process the sampler tied to a desktop entry takes that app's name. The
    // identities are those of this tick's process sample, which ran just before.
    return AudioReader::read([this](int32_t pid) -> std::optional<AudioReader::AppName> {
        const ProcessIdentity* id = procs_.sampler.identity(pid);
        if (!id || !id->appPath) return std::nullopt;
        return AudioReader::AppName{grouper_.appName(*id->appPath), id->appPath};
    });
}

std::vector<BluetoothDevice> MachineSources::bluetooth() { return BluetoothReader::read(root_); }

}  // namespace vt

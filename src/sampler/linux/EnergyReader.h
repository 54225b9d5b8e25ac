#pragma once
// Power meters: the GPUs' watts, and the measured power of the processor package that the per-process
// energy estimate divides among processes.
#include <map>
#include <optional>
#include <string>

#include "base/Clock.h"
#include "base/SysRoot.h"
#include "sampler/linux/Powercap.h"

namespace vt {

class EnergyReader {
public:
    explicit EnergyReader(SysRoot root = SysRoot::real(), const Clock& clock = Clock::system());

    // All GPUs together, watts: amdgpu's and nouveau's power meters, the energy counters of i915 and xe
    // cards and of the integrated graphics (RAPL uncore), NVIDIA's library. Counters need two calls, so
    // a machine with only counters has nothing on the first call.
    std::optional<double> gpuWatts();

    // The processor packages' power (RAPL) since the previous call, when readable; otherwise what the
    // batteries deliver while discharging; otherwise nothing.
    std::optional<double> packagePower();

private:
    std::optional<double> counterWatts(const std::string& key, std::optional<uint64_t> microjoules, uint64_t range, double now);

    SysRoot root_;
    const Clock& clock_;
    std::map<std::string, EnergyCounter> counters_;  // by counter file
};

}  // namespace vt

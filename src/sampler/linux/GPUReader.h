#pragma once
// The busiest graphics card's load and memory. Each driver tells it differently: amdgpu has a busy
// percentage, i915 and xe only how long the GPU sat idle (its power-saving residency), NVIDIA answers
// through its own library. A card the kernel has put to sleep is idle and is never woken to ask.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/SysRoot.h"
#include "records/Stats.h"
#include "sampler/linux/DrmCard.h"

namespace vt {

class GPUReader {
public:
    // Where the PCI id database usually lives.
    static const std::vector<std::string>& defaultPciIds();

    explicit GPUReader(SysRoot root = SysRoot::real(), const Clock& clock = Clock::system(),
                       std::vector<std::string> pciIds = defaultPciIds());

    GPUStat read();

    // The machine's GPU name (the card the firmware booted with), worked out once; safe from any thread.
    static const std::string& name();

private:
    // Busy fraction from idle residency counters (ms) since the previous read; 0 on the first.
    double residencyBusy(const DrmCard& card);
    const std::string& cardName(const DrmCard& card);

    SysRoot root_;
    const Clock& clock_;
    std::vector<std::string> pciIds_;
    struct Residency {
        double idleMs = 0;
        double at = 0;
    };
    std::map<std::string, Residency> residency_;  // per counter file
    std::map<std::string, std::string> names_;    // per card folder
};

}  // namespace vt

#pragma once
// Machine-wide CPU load from the kernel's per-processor tick counters (/proc/stat), the split into
// performance and efficiency cores, and the load averages. Keeps the previous counters between reads,
// so one reader belongs to one owner (the sampler) and is used from its queue only.
#include <cstdint>
#include <string>
#include <vector>

#include "base/SysRoot.h"
#include "records/Stats.h"

namespace vt {

class CPUReader {
public:
    explicit CPUReader(SysRoot root = SysRoot::real());

    // The load since the previous read. The first read, and the first after the set of processors
    // changed, only primes the counters: zero load, no cores, but the core counts and load averages.
    CPUStat read();

    int performanceCores() const { return performanceCores_; }
    int efficiencyCores() const { return efficiencyCores_; }

    // One processor's counters, in USER_HZ ticks.
    struct Ticks {
        int cpu = -1;  // the processor's number ("cpu3" → 3)
        uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    };

private:
    bool readTicks();

    SysRoot root_;
    std::string statPath_, loadPath_;
    int performanceCores_ = 0;
    int efficiencyCores_ = 0;
    std::vector<Ticks> previous_, current_;
    std::vector<char> buffer_;
};

// Counts the processors of a kernel cpulist such as "0-3,8,10-11"; 0 for an empty or malformed list.
int countCPUList(std::string_view list);

}  // namespace vt

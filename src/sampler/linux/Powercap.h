#pragma once
// Energy counters: the powercap zones of RAPL (/sys/class/powercap/intel-rapl:*) and any other
// cumulative microjoule counter, turned into average watts between two reads.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/SysRoot.h"

namespace vt {

struct PowercapZone {
    std::string name;  // "package-0", "core", "uncore", "dram", "psys"
    std::string path;
    bool topLevel = false;  // intel-rapl:N rather than a sub-zone intel-rapl:N:M
};

namespace Powercap {
// The RAPL zones, in folder-name order.
std::vector<PowercapZone> zones(const SysRoot& root);
// The zone's counter in microjoules; absent when unreadable (it is root-only on most kernels).
std::optional<uint64_t> energy(const PowercapZone& zone);
// Where the zone's counter wraps; 0 when unknown.
uint64_t range(const PowercapZone& zone);
}  // namespace Powercap

// Average power between successive reads of one cumulative energy counter.
class EnergyCounter {
public:
    // `microjoules` is the counter now (absent: the read failed, the previous value stays), `range` where
    // it wraps (0: unknown), `now` the uptime. The first read, an uptime that did not advance, or a
    // counter that went backwards without a known range gives nothing and measures from this read on.
    std::optional<double> watts(std::optional<uint64_t> microjoules, uint64_t range, double now);

private:
    std::optional<uint64_t> last_;
    double lastAt_ = 0;
};

}  // namespace vt

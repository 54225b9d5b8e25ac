#pragma once
// Machine-wide memory figures from /proc/meminfo, the compressed stores (zram devices and zswap), and
// the kernel's memory-pressure stall information. Stateless: every read stands on its own.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/SysRoot.h"
#include "records/Stats.h"

namespace vt::MemoryReader {

// One measurement. A machine whose meminfo cannot be read gives only `total`, everything else 0.
MemoryStat read(const SysRoot& root = SysRoot::real());

// The physical memory of this machine, read once and then constant for the process.
uint64_t total();

// Pressure from the stall percentages of the last 10 s (PSI "some" and "full" avg10).
Pressure pressureFromStalls(double someAvg10, double fullAvg10);
// Pressure from the share of memory the kernel could still hand out, for kernels without PSI.
Pressure pressureFromAvailable(uint64_t available, uint64_t total);

}  // namespace vt::MemoryReader

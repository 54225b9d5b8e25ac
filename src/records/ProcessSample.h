#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/Clock.h"

namespace vt {

// One process in one sample.
struct ProcessSample {
    int32_t pid = 0;
    int32_t ppid = 0;
    std::string name;  // the executable's name
    std::string path;  // its full path ("" when it cannot be read)
    std::optional<std::string> appPath;  // the desktop entry of its app (records/AppUsage.h)
    double cpu = 0;       // percent of one core since the previous sample
    uint64_t memory = 0;  // bytes
    double energy = 0;    // watts (an estimate on Linux)
    double diskRead = 0, diskWrite = 0, netIn = 0, netOut = 0;  // bytes per second
    double gpu = 0;       // share 0–1 of GPU time
    uint32_t uid = 0;
    std::optional<Date> started;
    // Start in clock ticks after boot, as the kernel keeps it: with the pid it names this one process
    // (a pid is reused, the pair never is). 0 when unknown.
    uint64_t startTicks = 0;
    bool operator==(const ProcessSample&) const = default;
};

}  // namespace vt

#pragma once
// The machine-wide records of one sample. Plain values, copied whole; a reader starts from the empty
// value and fills what it can.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/Metric.h"

namespace vt {

struct CPUStat {
    double total = 0;   // busy fraction 0–1 of all cores
    double user = 0;    // user + nice
    double system = 0;
    std::vector<double> cores;  // busy fraction of each logical processor, in processor order
    int performanceCores = 0;
    int efficiencyCores = 0;
    std::array<double, 3> load{0, 0, 0};  // 1-, 5-, 15-minute load averages

    // Only the loads take part: the counts and load averages are not what a change means here.
    bool operator==(const CPUStat& o) const { return total == o.total && cores == o.cores; }
};

struct MemoryStat {
    uint64_t total = 0, app = 0, wired = 0, compressed = 0, cached = 0, free = 0, swapUsed = 0, swapTotal = 0;
    Pressure pressure = Pressure::normal;

    uint64_t used() const { return app + wired + compressed; }
    double fraction() const { return total == 0 ? 0 : static_cast<double>(used()) / static_cast<double>(total); }
    bool operator==(const MemoryStat&) const = default;
};

struct GPUStat {
    double utilization = 0;  // busy fraction 0–1
    uint64_t memoryInUse = 0;
    std::string name;
    // False on a machine without a graphics processor, whose zeros mean nothing.
    bool present = true;
    bool operator==(const GPUStat&) const = default;
};

struct PowerStat {
    std::optional<double> system;  // whole-machine watts, when the machine reports it
    std::optional<double> gpu;     // GPU watts, once known
    double apps = 0;               // sum of the watts of every process of the sample
    bool operator==(const PowerStat&) const = default;
};

struct Volume {
    std::string name;
    std::string path;  // the mount point; identifies the volume
    uint64_t total = 0;
    uint64_t free = 0;      // available to an ordinary user
    bool isMain = false;    // holds the root file system
    uint64_t reserved = 0;  // of `total`, kept back for root: neither used nor free to anyone else

    // The share in use, as df reckons it: used ÷ (used + free), the reserved space counting as neither;
    // 1 for a volume of no size.
    double usedShare() const;
    bool operator==(const Volume&) const = default;
};

struct DiskStat {
    double readRate = 0, writeRate = 0;  // bytes per second over all physical disks
    std::vector<Volume> volumes;          // the main volume first

    uint64_t mainFree() const;
    uint64_t mainTotal() const;
    bool operator==(const DiskStat&) const = default;
};

struct NetworkStat {
    double inRate = 0, outRate = 0;
    std::string interface;  // display name of the primary interface
    bool operator==(const NetworkStat&) const = default;
};

struct BatteryStat {
    bool present = false;
    double percent = 0;  // 0–100
    bool charging = false;
    bool pluggedIn = false;
    std::optional<int> minutesLeft;
    std::optional<double> watts;
    std::optional<double> health;  // percent
    std::optional<int> cycles;
    std::optional<double> temperature;  // °C
    bool operator==(const BatteryStat&) const = default;
};

// One fan, as a hardware-monitoring chip (hwmon) reports it: current, minimum and maximum speed in rpm.
struct Fan {
    double rpm = 0, min = 0, max = 0;
    double fraction() const;  // 0–1 between min and max; 0 when max is not above min
    // The fan reports the speeds it runs between (many report none: both 0).
    bool hasRange() const { return max > min; }
    bool operator==(const Fan&) const = default;
};

struct SensorStat {
    std::optional<double> cpu;     // mean of the CPU sensors, °C
    std::optional<double> cpuMax;  // hottest CPU sensor
    std::optional<double> gpu, ssd, battery;
    std::vector<Fan> fans;

    // The hottest of cpu, cpuMax and gpu; ssd and battery never count.
    std::optional<double> hottest() const;
    bool operator==(const SensorStat&) const = default;
};

struct BluetoothDevice {
    std::string name;
    int percent = 0;
    bool operator==(const BluetoothDevice&) const = default;
};

struct AudioUse {
    int32_t pid = 0;
    std::string name;
    std::optional<std::string> bundlePath;  // the desktop entry of its app (records/AppUsage.h)
    bool output = false;  // playing
    bool input = false;   // recording
    bool operator==(const AudioUse&) const = default;
};

}  // namespace vt

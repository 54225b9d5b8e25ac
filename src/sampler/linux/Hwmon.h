#pragma once
// The kernel's hardware-monitoring chips (/sys/class/hwmon): fans, temperatures and power meters
// of every driver that registers one.
#include <string>
#include <string_view>
#include <vector>

#include "base/SysRoot.h"

namespace vt {

struct HwmonChip {
    int index = 0;      // N of hwmonN
    std::string name;   // the driver's chip name: "coretemp", "amdgpu", "nvme", "BAT0"
    std::string path;   // the chip's folder
};

namespace Hwmon {

// Every chip, in hwmonN order.
std::vector<HwmonChip> chips(const SysRoot& root);
// The N of each `<prefix>N<suffix>` file in a chip's folder, ascending ("fan", "_input" → 1, 2, 3).
std::vector<int> channels(const std::string& chipPath, std::string_view prefix, std::string_view suffix);
// `<prefix>N<suffix>` of a chip.
std::string channelFile(const std::string& chipPath, std::string_view prefix, int n, std::string_view suffix);

}  // namespace Hwmon

// The device has been put to sleep by runtime power management. Reading most of its attributes would
// wake it (a discrete GPU spins up for a temperature read), so a sleeping device is left alone.
bool deviceAsleep(const std::string& devicePath);

}  // namespace vt

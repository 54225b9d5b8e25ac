#pragma once
// The machine's battery from /sys/class/power_supply. Several batteries (a laptop with an internal and
// a swappable pack) are added up into one; supplies of scope Device are the batteries of mice and
// headsets, not the machine's.
#include <optional>

#include "base/SysRoot.h"
#include "records/Stats.h"

namespace vt::BatteryReader {

// `temperature` (°C, from the temperature sensors) stands in when no battery reports its own.
BatteryStat read(std::optional<double> temperature, const SysRoot& root = SysRoot::real());

// What the batteries deliver right now while discharging, watts; absent on external power or when no
// battery reports its power.
std::optional<double> dischargeWatts(const SysRoot& root = SysRoot::real());

}  // namespace vt::BatteryReader

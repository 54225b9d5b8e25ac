/*
 * Fan speeds are read afresh from the hwmon chips on each call, with nothing remembered between
 * calls. Whole-machine power does depend on an earlier call when it comes from the psys energy
 * counter, whose last reading is shared by all callers of the instance. The battery's discharge
 * stands in when that counter is absent or unreadable.
 */
#include "sampler/linux/FanAndPowerReader.h"

#include <cmath>

#include "base/Files.h"
#include "sampler/linux/BatteryReader.h"
#include "sampler/linux/Hwmon.h"

namespace vt {

FanAndPowerReader& FanAndPowerReader::shared() {
    static FanAndPowerReader instance;
    return instance;
}

FanAndPowerReader::FanAndPowerReader(SysRoot root, const Clock& clock) : root_(std::move(root)), clock_(clock) {}

std::vector<Fan> FanAndPowerReader::fans() {
    std::vector<Fan> out;
    for (const auto& chip : Hwmon::chips(root_)) {
        auto channels = Hwmon::channels(chip.path, "fan", "_input");
        // A chip whose device sleeps is left out whole, so its fans are missing from the list
        // until it wakes.
        if (channels.empty() || deviceAsleep(chip.path + "/device")) continue;
        for (int n : channels) {
            auto rpm = readInt(Hwmon::channelFile(chip.path, "fan", n, "_input"));
            if (!rpm) continue;  // a fan whose speed cannot be read this time is left out
            Fan fan;
            fan.rpm = static_cast<double>(std::max<int64_t>(*rpm, 0));
            // A missing or negative limit becomes 0, so a 0 here can also mean that the chip
            // states none.
            fan.min = static_cast<double>(std::max<int64_t>(readInt(Hwmon::channelFile(chip.path, "fan", n, "_min")).value_or(0), 0));
            fan.max = static_cast<double>(std::max<int64_t>(readInt(Hwmon::channelFile(chip.path, "fan", n, "_max")).value_or(0), 0));
            out.push_back(fan);
        }
    }
    return out;
}

std::optional<double> FanAndPowerReader::systemPower() {
    std::optional<double> watts;
    bool counted = false;
    for (const auto& zone : Powercap::zones(root_)) {
        if (zone.name != "psys") continue;
        auto energy = Powercap::energy(zone);
        if (!energy) break;  // root-only on most kernels: the battery has to do
        counted = true;
        std::lock_guard guard(lock_);
        watts = psys_.watts(energy, Powercap::range(zone), clock_.uptime());
        break;
    }
    // A readable counter that has no watts yet does not fall back to the battery; that call
    // returns nothing.
    if (!counted) watts = BatteryReader::dischargeWatts(root_);
    // Only values strictly between 0 and 1000 W pass: 999 is returned, 0 and 1000 are not.
    if (!watts || !std::isfinite(*watts) || !(*watts > 0) || !(*watts < 1000)) return std::nullopt;
    return watts;
}

}  // namespace vt

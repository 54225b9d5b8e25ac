/*
 * Lists the RAPL zones found in sysfs, reads their counters, and turns successive readings of a
 * counter into average watts. EnergyCounter keeps one previous value and its time, so each counter
 * needs its own instance.
 */
#include "sampler/linux/Powercap.h"

#include <algorithm>

#include "base/Files.h"

namespace vt {

std::vector<PowercapZone> Powercap::zones(const SysRoot& root) {
    std::vector<PowercapZone> out;
    const std::string base = root.sysPath("class/powercap");
    auto entries = listDir(base);
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        if (!startsWith(entry, "intel-rapl:")) continue;
        PowercapZone zone;
        zone.path = base + "/" + entry;
        auto name = readLine(zone.path + "/name");
        if (!name) continue;
        zone.name = *name;
        // The search starts after the 11 characters of "intel-rapl:", so "intel-rapl:0" is top
        // level and "intel-rapl:0:1" is not.
        zone.topLevel = entry.find(':', 11) == std::string::npos;
        out.push_back(std::move(zone));
    }
    return out;
}

std::optional<uint64_t> Powercap::energy(const PowercapZone& zone) {
    auto line = readLine(zone.path + "/energy_uj");
    return line ? parseUint(*line) : std::nullopt;
}

uint64_t Powercap::range(const PowercapZone& zone) {
    auto line = readLine(zone.path + "/max_energy_range_uj");
    return line ? parseUint(*line).value_or(0) : 0;
}

std::optional<double> EnergyCounter::watts(std::optional<uint64_t> microjoules, uint64_t range, double now) {
    if (!microjoules) return std::nullopt;
    // The old reading is copied out first, because the new one becomes the base even when no
    // figure results.
    std::optional<uint64_t> before = last_;
    double beforeAt = lastAt_;
    last_ = microjoules;
    lastAt_ = now;
    if (!before || !(now > beforeAt)) return std::nullopt;
    uint64_t used;
    // After a wrap the two ends are added: range 1000, before 900, now 50 gives 150. An unknown
    // range of 0 fails the test below.
    if (*microjoules >= *before) used = *microjoules - *before;
    else if (range > *before) used = range - *before + *microjoules;
    else return std::nullopt;
    return static_cast<double>(used) / 1e6 / (now - beforeAt);
}

}  // namespace vt

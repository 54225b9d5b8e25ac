/*
 * Keeps a list of temperature inputs, each tied to a group, and reads them on request. Both public
 * reads go through readGrouped, which first lets rescanIfDue rebuild the list, so available()
 * stays false until one of them has run. A scan takes the hwmon chips first, then adds thermal
 * zones for groups that no chip covered. Readings are merged by sensor name before read() reduces
 * them to figures per group.
 */
#include "sampler/linux/ThermalReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "base/Files.h"
#include "sampler/linux/Hwmon.h"

namespace vt {

namespace {

constexpr double rescanEvery = 60;

// Both bounds are exclusive: a raw 149999 passes as 149.999, while 150000 is dropped.
bool inRange(double c) { return std::isfinite(c) && c > -20 && c < 150; }

bool containsAny(std::string_view s, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        if (s.find(w) != std::string_view::npos) return true;
    return false;
}

}  // namespace

std::optional<ThermalReader::Group> ThermalReader::chipGroup(std::string_view chip) {
    static constexpr std::array<std::string_view, 7> cpu{"coretemp", "k10temp", "k8temp", "zenpower", "cpu_thermal",
                                                         "via_cputemp", "cpu-thermal"};
    static constexpr std::array<std::string_view, 5> gpu{"amdgpu", "radeon", "nouveau", "i915", "xe"};
    static constexpr std::array<std::string_view, 2> ssd{"nvme", "drivetemp"};
    // Chip names must match whole, since a short one such as "xe" would turn up inside unrelated
    // names; zone types are matched by substring instead.
    if (std::find(cpu.begin(), cpu.end(), chip) != cpu.end()) return Group::cpu;
    if (std::find(gpu.begin(), gpu.end(), chip) != gpu.end()) return Group::gpu;
    if (std::find(ssd.begin(), ssd.end(), chip) != ssd.end()) return Group::ssd;
    // Batteries with a temperature register a chip named after the supply (BAT0, CMB0, "battery").
    if (startsWith(chip, "BAT") || startsWith(chip, "CMB") || containsAny(chip, {"battery", "Battery"})) return Group::battery;
    return std::nullopt;
}

std::optional<ThermalReader::Group> ThermalReader::zoneGroup(std::string_view type) {
    // The first match wins, so a type containing both "cpu" and "gpu" counts as cpu.
    if (containsAny(type, {"x86_pkg_temp", "cpu", "CPU", "soc_thermal", "soc-thermal"})) return Group::cpu;
    if (containsAny(type, {"gpu", "GPU"})) return Group::gpu;
    if (containsAny(type, {"nvme", "ssd"})) return Group::ssd;
    if (containsAny(type, {"battery", "Battery"})) return Group::battery;
    return std::nullopt;
}

// The clock is kept by reference and must outlive the reader.
ThermalReader::ThermalReader(SysRoot root, const Clock& clock) : root_(std::move(root)), clock_(clock) {}

void ThermalReader::rescanIfDue() {
    double now = clock_.uptime();
    // The list is kept at 59.9 s and rebuilt at 60; an uptime below the last stamp also forces a
    // scan, or the list could stay stale until the clock caught up.
    if (scannedAt_ && now - *scannedAt_ < rescanEvery && now >= *scannedAt_) return;
    scannedAt_ = now;
    sensors_.clear();
    std::set<Group> covered;
    for (const auto& chip : Hwmon::chips(root_)) {
        auto group = chipGroup(chip.name);
        if (!group) continue;
        // Labels are collected before any sensor is added, because Tdie may be listed after the
        // Tctl it rules out.
        std::vector<std::pair<int, std::string>> labelled;
        bool hasTdie = false;
        for (int n : Hwmon::channels(chip.path, "temp", "_input")) {
            std::string label = readLine(Hwmon::channelFile(chip.path, "temp", n, "_label"))
                                    .value_or("temp" + std::to_string(n));
            hasTdie = hasTdie || label == "Tdie";
            labelled.emplace_back(n, std::move(label));
        }
        for (const auto& [n, label] : labelled) {
            // Where k10temp shows Tdie beside Tctl, Tctl carries a fan-control offset of up to 27 °C.
            if (hasTdie && label == "Tctl") continue;
            sensors_.push_back({chip.name + " " + label, Hwmon::channelFile(chip.path, "temp", n, "_input"),
                                chip.path + "/device", *group});
            // Coverage is settled here, not when reading: a chip whose device sleeps still keeps
            // the zones of its group out.
            covered.insert(*group);
        }
    }
    const std::string zones = root_.sysPath("class/thermal");
    auto entries = listDir(zones);
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        if (!startsWith(entry, "thermal_zone")) continue;
        auto type = readLine(zones + "/" + entry + "/type");
        if (!type) continue;
        auto group = zoneGroup(*type);
        if (!group || covered.count(*group)) continue;
        // Zones don't mark their group as covered, so several of one group are all kept. The empty
        // device exempts them from the sleep check.
        sensors_.push_back({*type, zones + "/" + entry + "/temp", "", *group});
    }
}

std::map<std::string, ThermalReader::Reading> ThermalReader::readGrouped() {
    rescanIfDue();
    std::map<std::string, Reading> out;
    for (const auto& s : sensors_) {
        // Tested before the input is opened, to leave a sleeping device alone; its sensor is
        // missing from this read but stays listed.
        if (!s.device.empty() && deviceAsleep(s.device)) continue;
        auto milli = readInt(s.input);
        if (!milli) continue;
        double c = static_cast<double>(*milli) / 1000;
        if (!inRange(c)) continue;
        // Two drives both named "nvme Composite" at 41 and 47 give one entry of 47.
        auto [it, fresh] = out.try_emplace(s.name, Reading{c, s.group});
        if (!fresh) it->second.celsius = std::max(it->second.celsius, c);
    }
    return out;
}

std::map<std::string, double> ThermalReader::readAll() {
    std::map<std::string, double> out;
    for (const auto& [name, r] : readGrouped()) out.emplace(name, r.celsius);
    return out;
}

SensorStat ThermalReader::read(std::vector<Fan> fans) {
    SensorStat stat;
    stat.fans = std::move(fans);
    double cpuSum = 0;
    int cpuCount = 0;
    auto raise = [](std::optional<double>& field, double c) {
        if (!field || c > *field) field = c;
    };
    for (const auto& [name, r] : readGrouped()) {
        double c = r.celsius;
        switch (r.group) {
            case Group::cpu:
                // The mean runs over merged names: "coretemp Core 0" at 50 and 60 on two chips
                // counts once as 60, and with "coretemp Core 1" at 40 gives a mean of 50 and a
                // maximum of 60.
                cpuSum += c;
                ++cpuCount;
                raise(stat.cpuMax, c);
                break;
            case Group::gpu: raise(stat.gpu, c); break;
            case Group::ssd: raise(stat.ssd, c); break;
            case Group::battery: raise(stat.battery, c); break;
        }
    }
    // With no CPU reading the mean is left untouched, which also avoids dividing by zero.
    if (cpuCount) stat.cpu = cpuSum / cpuCount;
    return stat;
}

}  // namespace vt

#include "sampler/linux/BatteryReader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/Files.h"

namespace vt {

namespace {

// One battery's figures in the kernel's units: µWh for energy (µAh for charge when the battery gives no
// energy and no voltage to convert with), µW for power.
struct Pack {
    std::string status;
    std::optional<double> now, full, design;  // energy (or charge) now, at full charge, by design
    std::optional<double> power;              // absolute, 0 when idle
    std::optional<double> capacity;           // percent, as the firmware reports it
    std::optional<double> secondsToEmpty, secondsToFull;
    std::optional<int> cycles;
    std::optional<double> temperature;  // °C
    bool energyUnits = true;
};

std::optional<double> number(const std::string& folder, const char* file) {
    auto v = readInt(folder + "/" + file);
    if (!v) return std::nullopt;
    return static_cast<double>(*v);
}

// The pack's draw in µW, absolute (0 when idle): power_now, or current_now × voltage_now from batteries
// that report charge.
std::optional<double> packPower(const std::string& folder) {
    auto power = number(folder, "power_now");
    if (!power) {
        auto current = number(folder, "current_now");
        auto voltage = current ? number(folder, "voltage_now") : std::nullopt;
        if (voltage) power = *current * *voltage / 1e6;
    }
    if (power) power = std::fabs(*power);
    return power;
}

Pack readPack(const std::string& folder) {
    Pack p;
    p.status = readLine(folder + "/status").value_or("");
    p.now = number(folder, "energy_now");
    p.full = number(folder, "energy_full");
    p.design = number(folder, "energy_full_design");
    p.power = packPower(folder);
    // The present voltage converts charge the way current_now × voltage_now gives power, so the two
    // agree on how long the charge lasts.
    auto voltage = number(folder, "voltage_now");
    if (!voltage) voltage = number(folder, "voltage_min_design");
    if (!p.now || !p.full) {
        // Charge-reporting batteries: convert to energy where the voltage is known, so two batteries of
        // different kinds still add up.
        auto cNow = number(folder, "charge_now"), cFull = number(folder, "charge_full");
        auto cDesign = number(folder, "charge_full_design");
        double scale = voltage && *voltage > 0 ? *voltage / 1e6 : 1;
        p.energyUnits = voltage && *voltage > 0;
        if (cNow) p.now = *cNow * scale;
        if (cFull) p.full = *cFull * scale;
        if (cDesign) p.design = *cDesign * scale;
    }
    p.capacity = number(folder, "capacity");
    p.secondsToEmpty = number(folder, "time_to_empty_now");
    p.secondsToFull = number(folder, "time_to_full_now");
    if (auto c = readInt(folder + "/cycle_count")) p.cycles = static_cast<int>(std::clamp<int64_t>(*c, 0, 1'000'000));
    if (auto t = number(folder, "temp")) p.temperature = *t / 10;
    return p;
}

// Only what the drain needs: the status, and the power while discharging.
Pack readDrain(const std::string& folder) {
    Pack p;
    p.status = readLine(folder + "/status").value_or("");
    if (p.status == "Discharging") p.power = packPower(folder);
    return p;
}

struct Supplies {
    std::vector<Pack> packs;
    bool mainsOnline = false;
};

// The drain figure is read on every tick, twice where the power meters are root-only: it reads a pack's
// status and power alone, and nothing after a supply that shows external power.
enum class Need { Everything, Drain };

Supplies readSupplies(const SysRoot& root, Need need) {
    Supplies s;
    const std::string base = root.sysPath("class/power_supply");
    auto names = listDir(base);
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const std::string folder = base + "/" + name;
        auto type = readLine(folder + "/type");
        if (!type) continue;
        if (*type == "Battery") {
            if (readLine(folder + "/scope").value_or("") == "Device") continue;
            if (readInt(folder + "/present").value_or(1) == 0) continue;
            s.packs.push_back(need == Need::Everything ? readPack(folder) : readDrain(folder));
        } else if (*type == "Mains" || startsWith(*type, "USB")) {
            if (readInt(folder + "/online").value_or(0) > 0) {
                s.mainsOnline = true;
                if (need == Need::Drain) return s;
            }
        }
    }
    return s;
}

// The field summed over every pack; -1 when a pack lacks it (a sum over some of them would mislead).
double sum(const std::vector<Pack>& packs, std::optional<double> Pack::*field) {
    double total = 0;
    for (const auto& p : packs) {
        if (!(p.*field) || *(p.*field) < 0) return -1;
        total += *(p.*field);
    }
    return total;
}

// Minutes below 65535 and above 0 count; anything else means the battery has no estimate.
std::optional<int> minutes(double m) {
    if (!(m > 0) || !(m < 65535)) return std::nullopt;
    return static_cast<int>(m);
}

}  // namespace

BatteryStat BatteryReader::read(std::optional<double> temperature, const SysRoot& root) {
    BatteryStat stat;
    Supplies s = readSupplies(root, Need::Everything);
    if (s.packs.empty()) return stat;
    const auto& packs = s.packs;
    // Energy and charge units cannot be added: with a mix, only the firmware's own percentages can.
    bool sameUnits = std::all_of(packs.begin(), packs.end(), [&](const Pack& p) { return p.energyUnits == packs[0].energyUnits; });

    double now = sameUnits ? sum(packs, &Pack::now) : -1;
    double full = sameUnits ? sum(packs, &Pack::full) : -1;
    double design = sameUnits ? sum(packs, &Pack::design) : -1;
    double percent = 0;
    if (now >= 0 && full > 0) {
        percent = now / full * 100;
    } else {
        double total = 0;
        int n = 0;
        for (const auto& p : packs)
            if (p.capacity) total += *p.capacity, ++n;
        percent = n ? total / n : 0;
    }
    // Firmware reports charge above a recalibrated full charge, and now and then garbage.
    stat.percent = std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) : 0;

    stat.charging = std::any_of(packs.begin(), packs.end(), [](const Pack& p) { return p.status == "Charging"; });
    bool discharging = std::any_of(packs.begin(), packs.end(), [](const Pack& p) { return p.status == "Discharging"; });
    stat.pluggedIn = s.mainsOnline || stat.charging;

    double watts = 0;
    bool anyPower = false;
    for (const auto& p : packs)
        if (p.power) watts += *p.power, anyPower = true;
    // The power figure is in µW for energy batteries; with charge only (no voltage) it came from
    // current × voltage_now, also µW.
    if (anyPower && watts > 0) stat.watts = watts / 1e6;

    if (packs.size() == 1 && stat.charging && packs[0].secondsToFull) {
        stat.minutesLeft = minutes(*packs[0].secondsToFull / 60);
    } else if (packs.size() == 1 && !stat.charging && discharging && packs[0].secondsToEmpty) {
        stat.minutesLeft = minutes(*packs[0].secondsToEmpty / 60);
    } else if (now >= 0 && full > 0 && watts > 0 && packs[0].energyUnits) {
        if (stat.charging) stat.minutesLeft = minutes((full - now) / watts * 60);
        else if (discharging) stat.minutesLeft = minutes(now / watts * 60);
    }

    if (full > 0 && design > 0) stat.health = std::min(full / design * 100, 100.0);

    for (const auto& p : packs) {
        if (p.cycles && (!stat.cycles || *p.cycles > *stat.cycles)) stat.cycles = p.cycles;
        if (p.temperature && (!stat.temperature || *p.temperature > *stat.temperature)) stat.temperature = p.temperature;
    }
    if (!stat.temperature) stat.temperature = temperature;
    stat.present = true;
    return stat;
}

std::optional<double> BatteryReader::dischargeWatts(const SysRoot& root) {
    Supplies s = readSupplies(root, Need::Drain);
    if (s.mainsOnline) return std::nullopt;
    double watts = 0;
    bool any = false;
    for (const auto& p : s.packs)
        if (p.status == "Discharging" && p.power && *p.power > 0) watts += *p.power / 1e6, any = true;
    if (!any) return std::nullopt;
    return watts;
}

}  // namespace vt

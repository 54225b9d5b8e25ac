/*
 * Watts come either from meters that state power directly or from energy counters, where the
 * difference between two calls is divided by the time between them. The counters' previous
 * readings live in one map, keyed by path, which both public methods fill; nothing here locks it.
 * Each method adds up its sources and returns nothing, rather than zero, when it has no
 * measurement.
 */
#include "sampler/linux/EnergyReader.h"

#include <cmath>

#include "base/Files.h"
#include "sampler/linux/BatteryReader.h"
#include "sampler/linux/DrmCard.h"
#include "sampler/linux/Hwmon.h"
#include "sampler/linux/Nvml.h"

namespace vt {

namespace {
std::optional<uint64_t> readCounter(const std::string& file) {
    auto line = readLine(file);
    return line ? parseUint(*line) : std::nullopt;
}
}  // namespace

EnergyReader::EnergyReader(SysRoot root, const Clock& clock) : root_(std::move(root)), clock_(clock) {}

std::optional<double> EnergyReader::counterWatts(const std::string& key, std::optional<uint64_t> microjoules,
                                                 uint64_t range, double now) {
    // The first use of a key creates its counter, which has no earlier reading to compare with and
    // so gives no watts yet.
    return counters_[key].watts(microjoules, range, now);
}

std::optional<double> EnergyReader::gpuWatts() {
    double now = clock_.uptime();
    double total = 0;
    bool any = false;
    auto add = [&](std::optional<double> w) {
        // The flag tells a measured 0 W from no measurement at all.
        if (w && std::isfinite(*w) && *w >= 0) total += *w, any = true;
    };
    for (const auto& chip : Hwmon::chips(root_)) {
        bool meter = chip.name == "amdgpu" || chip.name == "nouveau" || chip.name == "radeon";
        bool counter = chip.name == "i915" || chip.name == "xe";
        if (!meter && !counter) continue;
        if (deviceAsleep(chip.path + "/device")) continue;  // asleep: it draws next to nothing
        if (meter) {
            // The averaged value is preferred and the momentary one is the fallback. Both are in
            // microwatts: 15000000 becomes 15 W.
            auto microwatts = readInt(chip.path + "/power1_average");
            if (!microwatts) microwatts = readInt(chip.path + "/power1_input");
            if (microwatts && *microwatts >= 0) add(static_cast<double>(*microwatts) / 1e6);
        } else {
            std::string file = chip.path + "/energy1_input";
            add(counterWatts(file, readCounter(file), 0, now));
        }
    }
    for (const auto& zone : Powercap::zones(root_))
        if (zone.name == "uncore") add(counterWatts(zone.path, Powercap::energy(zone), Powercap::range(zone), now));
    for (const auto& card : DrmCard::list(root_)) {
        // The sleep check comes before the library call, so a sleeping card is not asked. The PCI
        // address is needed to name the card to the library.
        if (card.driver != "nvidia" || card.pciAddress.empty() || card.asleep()) continue;
        if (auto r = Nvml::shared().read(card.pciAddress)) add(r->watts);
    }
    if (!any) return std::nullopt;
    return total;
}

std::optional<double> EnergyReader::packagePower() {
    double now = clock_.uptime();
    double total = 0;
    bool counted = false, complete = true;
    for (const auto& zone : Powercap::zones(root_)) {
        if (!zone.topLevel || !startsWith(zone.name, "package")) continue;
        auto energy = Powercap::energy(zone);
        if (!energy) {
            complete = false;  // root-only: the battery has to do
            break;
        }
        counted = true;
        auto w = counterWatts(zone.path, energy, Powercap::range(zone), now);
        // The loop goes on after a package without watts, so the remaining counters are primed in
        // the same call. The partial sum is not returned, as it would understate the power.
        if (!w) complete = false;
        else total += *w;
    }
    if (counted && complete) return total;
    if (counted) return std::nullopt;  // readable, but this call only primed the counters
    // Reached when no package counter could be read, so battery watts do not alternate with
    // package watts while the counters are being primed.
    return BatteryReader::dischargeWatts(root_);
}

}  // namespace vt

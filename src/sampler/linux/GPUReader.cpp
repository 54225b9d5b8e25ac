/*
 * Each read lists the cards again, asks each one in the way its driver allows, and reports the
 * busiest. For i915 and xe the load is what remains after the idle time since the previous read,
 * so those readings are kept per counter file and the first read shows 0. Display names are
 * remembered per card folder, as finding one may mean searching the PCI database. The machine-wide
 * name is separate from this state and is worked out from the real system.
 */
#include "sampler/linux/GPUReader.h"

#include <algorithm>
#include <cmath>

#include "base/Files.h"
#include "sampler/linux/Nvml.h"

namespace vt {

namespace {

// The idle counters of a card's graphics tiles.
std::vector<std::string> idleCounters(const SysRoot&, const DrmCard& card) {
    std::vector<std::string> out;
    if (card.driver == "i915") {
        const std::string gtBase = card.path + "/gt";
        auto gts = listDir(gtBase);
        std::sort(gts.begin(), gts.end());
        for (const auto& gt : gts) {
            const std::string folder = gtBase + "/" + gt;
            // With RC6 switched off the counter stands still and would read as always busy.
            if (readInt(folder + "/rc6_enable").value_or(1) == 0) continue;
            if (exists(folder + "/rc6_residency_ms")) out.push_back(folder + "/rc6_residency_ms");
        }
        // The single counter in the card's power folder is used only when there are no gt folders,
        // so the same idle time is not taken twice.
        if (gts.empty() && readInt(card.path + "/power/rc6_enable").value_or(1) != 0 &&
            exists(card.path + "/power/rc6_residency_ms"))
            out.push_back(card.path + "/power/rc6_residency_ms");
    } else if (card.driver == "xe") {
        auto tiles = listDir(card.device);
        std::sort(tiles.begin(), tiles.end());
        for (const auto& tile : tiles) {
            if (!startsWith(tile, "tile")) continue;
            auto gts = listDir(card.device + "/" + tile);
            std::sort(gts.begin(), gts.end());
            for (const auto& gt : gts) {
                // The path has the form device/tile0/gt0/gtidle/idle_residency_ms, with one
                // counter for each gt of each tile.
                std::string file = card.device + "/" + tile + "/" + gt + "/gtidle/idle_residency_ms";
                if (startsWith(gt, "gt") && exists(file)) out.push_back(file);
            }
        }
    }
    return out;
}

}  // namespace

const std::vector<std::string>& GPUReader::defaultPciIds() {
    static const std::vector<std::string> files{"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"};
    return files;
}

GPUReader::GPUReader(SysRoot root, const Clock& clock, std::vector<std::string> pciIds)
    : root_(std::move(root)), clock_(clock), pciIds_(std::move(pciIds)) {}

const std::string& GPUReader::name() {
    // The static is initialised once, even when several threads arrive together, and the name then
    // stays the same for the life of the process.
    static const std::string machineName = [] {
        auto cards = DrmCard::list(SysRoot::real());
        if (cards.empty()) return std::string("GPU");
        return DrmCard::primary(cards).displayName(defaultPciIds());
    }();
    return machineName;
}

const std::string& GPUReader::cardName(const DrmCard& card) {
    auto it = names_.find(card.path);
    // Map entries do not move when others are added, so the returned reference stays valid.
    if (it == names_.end()) it = names_.emplace(card.path, card.displayName(pciIds_)).first;
    return it->second;
}

double GPUReader::residencyBusy(const DrmCard& card) {
    double now = clock_.uptime();
    double busy = 0;
    for (const auto& file : idleCounters(root_, card)) {
        auto idle = readInt(file);
        if (!idle) continue;
        auto [it, fresh] = residency_.try_emplace(file);
        Residency before = it->second;
        // The new reading is stored before the checks below, so a skipped round still leaves a
        // starting point for the next.
        it->second = {static_cast<double>(*idle), now};
        // No load can be worked out from a first reading, from a clock that has not advanced (a
        // division by zero), or from a counter that went backwards, as after a reset.
        if (fresh || !(now > before.at) || *idle < before.idleMs) continue;
        // The counter is in ms and the clock in seconds: 600 ms idle within 1 s gives a share of
        // 0.6, so the card was 0.4 busy.
        double idleShare = (static_cast<double>(*idle) - before.idleMs) / ((now - before.at) * 1000);
        // The busiest counter stands for the card. Clamping absorbs an idle time slightly longer
        // than the measured interval.
        busy = std::max(busy, std::clamp(1 - idleShare, 0.0, 1.0));
    }
    return busy;
}

GPUStat GPUReader::read() {
    GPUStat stat;
    stat.name = "GPU";
    // Starting below 0 lets the first card win even when idle, so its name is shown. On a tie the
    // lower card number stays.
    double best = -1;
    const std::vector<DrmCard> cards = DrmCard::list(root_);
    stat.present = std::any_of(cards.begin(), cards.end(), [](const DrmCard& c) { return c.isGraphicsProcessor(); });
    for (const auto& card : cards) {
        double busy = 0;
        uint64_t memory = 0;
        std::string name = cardName(card);
        if (card.asleep()) {
            // Its residency counters did not run while it slept: measure afresh once it wakes.
            std::erase_if(residency_, [&](const auto& kv) { return startsWith(kv.first, card.path + "/"); });
        } else if (card.driver == "amdgpu") {
            busy = static_cast<double>(readInt(card.device + "/gpu_busy_percent").value_or(0)) / 100;
            memory = static_cast<uint64_t>(std::max<int64_t>(readInt(card.device + "/mem_info_vram_used").value_or(0), 0));
        } else if (card.driver == "i915" || card.driver == "xe") {
            busy = residencyBusy(card);
        } else if (card.driver == "nvidia" && !card.pciAddress.empty()) {
            if (auto r = Nvml::shared().read(card.pciAddress)) {
                busy = r->utilization;
                memory = r->memoryUsed;
                if (!r->name.empty()) name = r->name;
            }
        }
        // A NaN would lose the comparison below and the card would be passed over; as 0 it can
        // still supply the name and memory.
        if (!std::isfinite(busy)) busy = 0;
        if (busy > best) {
            best = busy;
            stat.utilization = std::clamp(busy, 0.0, 1.0);
            stat.memoryInUse = memory;
            stat.name = name;
        }
    }
    return stat;
}

}  // namespace vt

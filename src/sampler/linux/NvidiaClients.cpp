/*
 * Turns per-process samples from the NVIDIA library into one busy share per pid, summed over the
 * cards. Each read refreshes the card list when it is due, then asks every awake card for samples
 * newer than that card's stored time, and fold reduces them and moves the time on. That stored
 * time links one read to the next, so a sample is counted once.
 */
#include "sampler/linux/NvidiaClients.h"

#include <algorithm>
#include <climits>

#include "sampler/linux/DrmCard.h"
#include "sampler/linux/Hwmon.h"

namespace vt {

namespace {
// Cards come and go only with drivers: the list is read again this often (seconds).
constexpr double kRelist = 30;
}  // namespace

NvidiaClients::NvidiaClients(SysRoot root) : root_(std::move(root)) {}

std::unordered_map<int32_t, double> NvidiaClients::fold(const std::vector<Nvml::ProcessUse>& samples,
                                                        uint64_t& since) {
    std::unordered_map<int32_t, std::pair<uint64_t, unsigned>> newest;
    for (const auto& s : samples) {
        // A pid must fit the signed key. `since` is left alone during this loop, so samples may
        // come in any order.
        if (s.pid == 0 || s.pid > static_cast<uint32_t>(INT32_MAX) || s.time <= since) continue;
        auto [it, added] = newest.try_emplace(static_cast<int32_t>(s.pid), s.time, s.smPercent);
        if (!added && s.time > it->second.first) it->second = {s.time, s.smPercent};
    }
    std::unordered_map<int32_t, double> out;
    for (const auto& [pid, sample] : newest) {
        since = std::max(since, sample.first);
        out[pid] = std::min(sample.second, 100u) / 100.0;
    }
    return out;
}

std::unordered_map<int32_t, double> NvidiaClients::read(double now) {
    std::unordered_map<int32_t, double> out;
    if (now - listedAt_ >= kRelist) {
        listedAt_ = now;
        cards_.clear();
        for (const auto& card : DrmCard::list(root_))
            if (card.driver == "nvidia" && !card.pciAddress.empty()) cards_.push_back({card.pciAddress, card.device});
        // A card that is gone loses its time, so it is primed again if it returns.
        std::erase_if(since_, [&](const auto& kv) {
            return std::none_of(cards_.begin(), cards_.end(), [&](const Card& c) { return c.pciAddress == kv.first; });
        });
    }
    for (const Card& c : cards_) {
        if (deviceAsleep(c.device)) continue;
        auto primed = since_.find(c.pciAddress);
        auto use = Nvml::shared().processUse(c.pciAddress, primed == since_.end() ? 0 : primed->second);
        if (!use) continue;
        if (primed == since_.end()) {
            uint64_t since = 0;
            fold(*use, since);
            since_.emplace(c.pciAddress, since);
            continue;
        }
        // fold advances the stored time through its reference. A process on two cards at 0.7 and
        // 0.6 is reported as 1.0.
        for (const auto& [pid, share] : fold(*use, primed->second)) out[pid] = std::min(1.0, out[pid] + share);
    }
    return out;
}

}  // namespace vt

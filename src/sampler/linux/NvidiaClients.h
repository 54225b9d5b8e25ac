#pragma once
// GPU share of each process on NVIDIA cards, whose driver publishes no DRM client statistics: the
// management library's per-process samples. Only awake cards are asked, so sampling never wakes a
// sleeping discrete GPU.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/SysRoot.h"
#include "sampler/linux/Nvml.h"

namespace vt {

class NvidiaClients {
public:
    explicit NvidiaClients(SysRoot root);

    // pid → busy share (0–1) over all NVIDIA cards since the previous read. The first read of a card
    // only primes it: the library's older samples belong to no interval of ours.
    std::unordered_map<int32_t, double> read(double now);

    // A card's samples folded into shares: each process's newest sample, in percent of the card. `since`
    // moves to the newest sample's time.
    static std::unordered_map<int32_t, double> fold(const std::vector<Nvml::ProcessUse>& samples, uint64_t& since);

private:
    struct Card {
        std::string pciAddress;
        std::string device;  // sysfs device folder, for its power state
    };

    SysRoot root_;
    std::vector<Card> cards_;
    double listedAt_ = -1e9;
    std::unordered_map<std::string, uint64_t> since_;  // by PCI address; present once primed
};

}  // namespace vt

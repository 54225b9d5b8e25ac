/*
 * Turns cumulative per-device counters into summed rates: `begin` clears the sums and marks, `add`
 * or `keep` marks each device present, and `finish` drops the unmarked ones.
 */
#include "sampler/linux/RateMeter.h"

namespace vt {

void RateMeter::begin(double now) {
    now_ = now;
    rates_ = {};
    for (auto& [name, e] : devices_) e.seen = false;
}

void RateMeter::add(std::string_view device, uint64_t in, uint64_t out) {
    auto [it, fresh] = devices_.try_emplace(std::string(device));
    Entry& e = it->second;
    // Going from 1000 at 10 s to 5000 at 12 s adds 2000 per second.
    if (!fresh && now_ > e.at && in >= e.in && out >= e.out) {
        double dt = now_ - e.at;
        rates_.in += static_cast<double>(in - e.in) / dt;
        rates_.out += static_cast<double>(out - e.out) / dt;
    }
    e = Entry{in, out, now_, true};
}

// The old time stays too, so the next `add` divides by the whole gap.
void RateMeter::keep(std::string_view device) {
    if (auto it = devices_.find(std::string(device)); it != devices_.end()) it->second.seen = true;
}

RateMeter::Rates RateMeter::finish() {
    std::erase_if(devices_, [](const auto& kv) { return !kv.second.seen; });
    return rates_;
}

}  // namespace vt

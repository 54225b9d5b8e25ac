#pragma once
// Whether each listed device (a block device, a network interface) has hardware behind it, asked once
// while the device stays listed. Asking walks sysfs links, which on a busy machine costs more than
// reading the device's counters; and a device does not change kind under its name: it leaves the list
// first and comes back as a new device, asked again.
#include <string>
#include <unordered_map>

namespace vt {

class HardwareMemo {
public:
    // A new listing starts.
    void begin() {
        for (auto& [name, entry] : devices_) entry.listed = false;
    }
    // `ask()` answers for a device not listed at the previous listing.
    template <typename Ask>
    bool real(const std::string& name, Ask&& ask) {
        auto [it, fresh] = devices_.try_emplace(name);
        if (fresh) it->second.real = ask();
        it->second.listed = true;
        return it->second.real;
    }
    // The listing is complete: devices it did not show are forgotten.
    void finish() {
        std::erase_if(devices_, [](const auto& kv) { return !kv.second.listed; });
    }

private:
    struct Entry {
        bool real = false;
        bool listed = false;
    };
    std::unordered_map<std::string, Entry> devices_;
};

}  // namespace vt

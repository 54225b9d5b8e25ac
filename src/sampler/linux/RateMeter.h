#pragma once
// Rates of byte counters kept per device (a disk, a network interface). Each device is measured against
// its own previous read, so a device that appears adds nothing, a device whose read failed keeps its old
// counters for the next read, and a counter that went backwards (a reset, a re-plugged device) gives 0
// for that device alone. Summing lifetime totals instead would pour a new device's whole history into
// one read.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vt {

class RateMeter {
public:
    // Starts a read taken at `now` (uptime seconds).
    void begin(double now);
    // The counters of one device in this read.
    void add(std::string_view device, uint64_t in, uint64_t out);
    // The device is still there but could not be read this time: its previous counters stay.
    void keep(std::string_view device);
    // Ends the read: devices neither added nor kept are forgotten. Returns the summed rates.
    struct Rates {
        double in = 0, out = 0;
    };
    Rates finish();

private:
    struct Entry {
        uint64_t in = 0, out = 0;
        double at = 0;
        bool seen = false;
    };
    std::unordered_map<std::string, Entry> devices_;
    double now_ = 0;
    Rates rates_;
};

}  // namespace vt

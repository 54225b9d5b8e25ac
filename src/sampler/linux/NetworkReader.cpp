/*
 * Each read takes the kernel's net/dev table, hands the byte counters of interfaces with hardware
 * to a rate meter, and returns the summed rates with a label for the default route's interface.
 * The meter and the hardware memo both work in rounds: begin, one call per interface, finish. The
 * label is refreshed on a slower beat and cached between. It comes from the routing tables, which
 * name an interface, and then from sysfs, which tells what kind it is.
 */
#include "sampler/linux/NetworkReader.h"

#include <array>
#include <cstdint>

#include "base/Files.h"
#include "sampler/linux/NetInterfaces.h"

namespace vt {

namespace {

// Seconds between label lookups. The last lookup time starts at -100, so the first read at any
// uptime from 0 up does one at once.
constexpr double interfaceEvery = 10;
constexpr uint32_t routeUp = 0x0001;
constexpr uint32_t routeReject = 0x0200;

// Takes the whole string or nothing. Eight digits fill 32 bits exactly, so the length check is
// what keeps the sum from overflowing.
std::optional<uint32_t> parseHex(std::string_view s) {
    if (s.empty() || s.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

// Blank-separated fields of a line, empty ones skipped.
std::vector<std::string_view> fields(std::string_view line) {
    // The views point into the caller's line and last only as long as the text behind it.
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Keeps the offer with the lowest metric; on a tie the first one stays. The metric means nothing
// until an interface is set.
struct Best {
    std::optional<std::string> interface;
    uint32_t metric = 0;
    void offer(std::string_view name, uint32_t m) {
        if (name.empty() || name == "lo") return;
        if (!interface || m < metric) interface = std::string(name), metric = m;
    }
};

}  // namespace

NetworkReader::NetworkReader(SysRoot root, const Clock& clock) : root_(std::move(root)), clock_(clock) {}

NetworkStat NetworkReader::read() {
    NetworkStat stat;
    auto text = readFile(root_.procPath("net/dev"), 1 << 20);
    // Taken right after the counters, so that the interval the rates are divided by matches them.
    double now = clock_.uptime();
    meter_.begin(now);
    if (text) {
        hardware_.begin();
        for (auto line : split(*text, '\n')) {
            // The two heading lines of the table hold no colon and drop out here.
            auto colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            std::string name(trim(line.substr(0, colon)));
            // The sysfs check is passed as a callable, so it runs only when the memo asks for it.
            if (name.empty() || !hardware_.real(name, [&] { return netInterfaces::hardware(root_, name); })) continue;
            // receive: bytes packets errs drop fifo frame compressed multicast; transmit: bytes ...
            auto f = fields(line.substr(colon + 1));
            // Eight receive columns come first, so index 8 is the transmitted bytes and nine
            // fields are the least that will do.
            std::optional<uint64_t> in = f.size() > 8 ? parseUint(f[0]) : std::nullopt;
            std::optional<uint64_t> out = f.size() > 8 ? parseUint(f[8]) : std::nullopt;
            if (in && out) meter_.add(name, *in, *out);
            else meter_.keep(name);
        }
        hardware_.finish();
        auto rates = meter_.finish();
        stat.inRate = rates.in;
        stat.outRate = rates.out;
    }
    // When the list could not be read at all, every interface keeps its counters for the next read.
    if (now - interfaceAt_ > interfaceEvery) {
        interfaceAt_ = now;
        interfaceName_ = primaryInterface();
    }
    stat.interface = interfaceName_;
    return stat;
}

std::optional<std::string> NetworkReader::defaultRouteInterface() const {
    Best v4;
    if (auto text = readFile(root_.procPath("net/route"), 1 << 20)) {
        // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
        for (auto line : split(*text, '\n')) {
            auto f = fields(line);
            if (f.size() < 8) continue;
            // Here the metric is decimal among hex columns; in the IPv6 table below it is hex as
            // well.
            auto dest = parseHex(f[1]), flags = parseHex(f[3]), mask = parseHex(f[7]);
            auto metric = parseUint(f[6]);
            if (!dest || !flags || !mask || !metric || *dest != 0 || *mask != 0) continue;
            if (!(*flags & routeUp) || (*flags & routeReject)) continue;
            // Clamped, not cut: a metric of 4294967296 cut to 32 bits would become 0 and win.
            v4.offer(f[0], static_cast<uint32_t>(std::min<uint64_t>(*metric, UINT32_MAX)));
        }
    }
    if (v4.interface) return v4.interface;
    Best v6;
    if (auto text = readFile(root_.procPath("net/ipv6_route"), 1 << 20)) {
        // destination prefix-length source source-length next-hop metric refcount use flags interface
        for (auto line : split(*text, '\n')) {
            auto f = fields(line);
            if (f.size() < 10) continue;
            if (f[0] != "00000000000000000000000000000000" || f[1] != "00") continue;
            auto metric = parseHex(f[5]), flags = parseHex(f[8]);
            if (!metric || !flags || !(*flags & routeUp) || (*flags & routeReject)) continue;
            v6.offer(f[9], *metric);
        }
    }
    return v6.interface;
}

// Wi-Fi and cellular are ruled out before Ethernet, because a wireless card also reports link type
// 1 and has a device folder.
std::string NetworkReader::primaryInterface() const {
    auto name = defaultRouteInterface();
    if (!name) return "Offline";
    const std::string folder = root_.sysPath("class/net/" + *name);
    if (exists(folder + "/wireless") || exists(folder + "/phy80211")) return "Wi-Fi";
    std::string uevent = readFile(folder + "/uevent", 4096).value_or("");
    for (auto line : split(uevent, '\n')) {
        if (line == "DEVTYPE=wlan") return "Wi-Fi";
        if (line == "DEVTYPE=wwan") return "Cellular";
    }
    if (startsWith(*name, "ww")) return "Cellular";  // wwan0, and the predictable wwp0s20f0u6i12
    // ARPHRD_ETHER on real hardware; bridges, veths and tunnels have no device behind them.
    if (readInt(folder + "/type").value_or(0) == 1 && exists(folder + "/device")) return "Ethernet";
    return *name;
}

}  // namespace vt

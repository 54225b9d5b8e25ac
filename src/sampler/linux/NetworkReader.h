#pragma once
// Network throughput of the physical interfaces and the name of the one the default route leaves by.
#include <optional>
#include <string>

#include "base/Clock.h"
#include "base/SysRoot.h"
#include "records/Stats.h"
#include "sampler/linux/HardwareMemo.h"
#include "sampler/linux/RateMeter.h"

namespace vt {

class NetworkReader {
public:
    explicit NetworkReader(SysRoot root = SysRoot::real(), const Clock& clock = Clock::system());

    NetworkStat read();
    // "Wi-Fi", "Ethernet", "Cellular", the interface's own name for anything else (a VPN tunnel, a
    // bridge), or "Offline" when no default route exists.
    std::string primaryInterface() const;
    // The interface the default route uses: IPv4 first, else IPv6; the lowest metric wins.
    std::optional<std::string> defaultRouteInterface() const;

private:
    bool physical(const std::string& interface) const;

    SysRoot root_;
    const Clock& clock_;
    RateMeter meter_;
    HardwareMemo hardware_;
    std::string interfaceName_;
    double interfaceAt_ = -100;
};

}  // namespace vt

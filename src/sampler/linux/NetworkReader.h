#pragma once
// Network throughput of the interfaces with hardware behind them (NetInterfaces.h says why those) and the
// name of the one the default route leaves by.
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
    SysRoot root_;
    const Clock& clock_;
    RateMeter meter_;
    HardwareMemo hardware_;
    std::string interfaceName_;
    double interfaceAt_ = -100;
};

}  // namespace vt

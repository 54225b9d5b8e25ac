#pragma once
// Which network interfaces carry the computer's traffic to other computers. The machine's network figure
// adds up the interfaces with hardware behind them, and so counts each byte once, where it crosses the
// computer's edge. An app's figure counts what its sockets send out by an interface that reaches that
// edge; what goes to an address of this computer, or to a container or virtual machine behind an
// interface of its own, never leaves it.
#include <string>

#include "base/SysRoot.h"

namespace vt::netInterfaces {

// A network card, a Wi-Fi or a modem device: what the machine's figure adds up.
bool hardware(const SysRoot& root, const std::string& name);

// Whether packets sent out by `name` leave the computer: it has hardware behind it; or it is stacked on
// an interface that does (a VLAN, a bond, a bridge with a network card among its ports); or it is a
// tunnel (WireGuard, a VPN's tun device, PPP, IP in IP), whose wrapped packets leave by another route.
// A veth pair, a bridge of containers or virtual machines, a tap device and the loopback stay inside.
bool leadsOut(const SysRoot& root, const std::string& name);

}  // namespace vt::netInterfaces

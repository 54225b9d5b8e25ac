#pragma once
// Whether traffic with a socket's far end leaves the computer, by the kernel's own route to it (what
// `ip route get` asks): an address of this computer (the loopback, the address of any of its
// interfaces) is reached inside it; any other by the interface the route names, which NetInterfaces
// judges. Asked once for many peers, in batches, on this process's network namespace.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/SysRoot.h"

namespace vt::peerRoutes {

struct Peer {
    uint8_t family = 0;                  // AF_INET or AF_INET6
    std::array<uint32_t, 4> address{};   // in network order, as socket diagnostics give it (IPv4 in the first)
    uint32_t interface = 0;              // the interface the socket is bound to (a link-local peer's), or 0
};

// For each peer in order, whether traffic with it leaves the computer; absent when the kernel could not
// be asked. A peer the kernel has no route to is reached by nothing.
std::optional<std::vector<bool>> leave(const SysRoot& root, const std::vector<Peer>& peers);

}  // namespace vt::peerRoutes

/*
 * Asks the kernel over netlink for the Unix sockets with their peers, and builds a map from each
 * connected socket's inode to its peer's.
 */
#include "sampler/linux/UnixPeers.h"

#include <chrono>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "base/SockDiag.h"

namespace vt {

std::optional<std::unordered_map<uint64_t, uint64_t>> unixPeers() {
    const int sock = sockDiag::open(std::chrono::seconds(1));
    if (sock < 0) return std::nullopt;
    unix_diag_req req{};
    req.sdiag_family = AF_UNIX;
    // All state bits set, so no socket is filtered out by its state.
    req.udiag_states = ~0u;
    req.udiag_show = UDIAG_SHOW_PEER;
    std::unordered_map<uint64_t, uint64_t> out;
    std::vector<char> buf(32 * 1024);
    const bool ok = sockDiag::dump(sock, SOCK_DIAG_BY_FAMILY, req, buf, [&](const nlmsghdr* h) {
        // Checked first, as the subtraction below would otherwise wrap around.
        if (h->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) return;
        auto* m = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
        int alen = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(unix_diag_msg)));
        for (auto* a = reinterpret_cast<const rtattr*>(m + 1); RTA_OK(a, alen); a = RTA_NEXT(a, alen)) {
            if (a->rta_type != UNIX_DIAG_PEER || RTA_PAYLOAD(a) < sizeof(uint32_t)) continue;
            uint32_t peer = 0;
            // Copied out rather than read through a cast pointer, which keeps clear of alignment
            // and aliasing rules.
            std::memcpy(&peer, RTA_DATA(a), sizeof peer);
            if (peer != 0) out[m->udiag_ino] = peer;
        }
    });
    ::close(sock);
    // A dump that fails midway discards the pairs gathered so far.
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace vt

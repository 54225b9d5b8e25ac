#include "sampler/linux/UnixPeers.h"

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "sampler/linux/SockDiag.h"

namespace vt {
namespace {

// The peers of one answer's sockets into `out`; false when the answer ends the exchange badly.
bool take(const char* data, int len, std::unordered_map<uint64_t, uint64_t>& out, bool& done) {
    for (auto* h = reinterpret_cast<const nlmsghdr*>(data); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
        if (h->nlmsg_type == NLMSG_DONE) {
            done = true;
            return true;
        }
        if (h->nlmsg_type == NLMSG_ERROR) return false;
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) continue;
        auto* m = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
        int alen = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(unix_diag_msg)));
        for (auto* a = reinterpret_cast<const rtattr*>(m + 1); RTA_OK(a, alen); a = RTA_NEXT(a, alen)) {
            if (a->rta_type != UNIX_DIAG_PEER || RTA_PAYLOAD(a) < sizeof(uint32_t)) continue;
            uint32_t peer = 0;
            std::memcpy(&peer, RTA_DATA(a), sizeof peer);
            if (peer != 0) out[m->udiag_ino] = peer;
        }
    }
    return true;
}

}  // namespace

std::optional<std::unordered_map<uint64_t, uint64_t>> unixPeers() {
    const int sock = openSockDiag();
    if (sock < 0) return std::nullopt;
    struct {
        nlmsghdr nlh;
        unix_diag_req req;
    } msg{};
    msg.nlh.nlmsg_len = sizeof msg;
    msg.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    msg.nlh.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    msg.req.sdiag_family = AF_UNIX;
    msg.req.udiag_states = ~0u;
    msg.req.udiag_show = UDIAG_SHOW_PEER;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::unordered_map<uint64_t, uint64_t> out;
    bool ok = ::sendto(sock, &msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) >= 0;
    std::vector<char> buf(32 * 1024);
    for (bool done = false; ok && !done;) {
        const ssize_t n = ::recv(sock, buf.data(), buf.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0 && take(buf.data(), static_cast<int>(n), out, done);  // a failed wait ends it too
    }
    ::close(sock);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace vt

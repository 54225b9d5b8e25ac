/*
 * Exchanges messages with the kernel over a netlink socket, which the caller of `openSockDiag`
 * owns and must close. A dump that fails midway may already have handed answers to `take`, so
 * false means what was collected is incomplete.
 */
#include "sampler/linux/SockDiag.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/time.h>

namespace vt {

int openSockDiag() {
    int sock = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (sock < 0) return -1;
    timeval deadline{1, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &deadline, sizeof deadline);
    ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &deadline, sizeof deadline);
    return sock;
}

bool sendSockDiag(int sock, const void* data, size_t size) {
    // A zeroed port id addresses the kernel itself.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return ::sendto(sock, data, size, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) >= 0;
}

bool sockDiagDump(int sock, const nlmsghdr& request, std::vector<char>& buf,
                  const std::function<void(const nlmsghdr*)>& take) {
    if (!sendSockDiag(sock, &request, request.nlmsg_len)) return false;
    for (;;) {
        ssize_t n = ::recv(sock, buf.data(), buf.size(), 0);
        if (n < 0) {
            // A signal only interrupts the wait, so the receive starts again.
            if (errno == EINTR) continue;
            return false;  // including the receive deadline
        }
        if (n == 0) return false;
        int len = static_cast<int>(n);
        // One datagram can hold several messages; NLMSG_NEXT subtracts each aligned length from
        // `len`, which is signed because padding can take it below zero.
        for (auto* h = reinterpret_cast<nlmsghdr*>(buf.data()); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
            if (h->nlmsg_type == NLMSG_DONE) return true;
            if (h->nlmsg_type == NLMSG_ERROR) return false;
            if (h->nlmsg_type == request.nlmsg_type) take(h);
        }
    }
}

}  // namespace vt

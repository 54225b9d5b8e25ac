#pragma once
// The kernel's socket diagnostics (NETLINK_SOCK_DIAG), shared by the readers that ask it about sockets.
#include <linux/netlink.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vt {

// A sock_diag socket whose every exchange has a one-second deadline; -1 when none can be had.
int openSockDiag();

// Sends `size` bytes of requests to the kernel; false when it would not take them.
bool sendSockDiag(int sock, const void* data, size_t size);

// Sends one dump request and hands each answer of the request's own type to `take`, until the kernel
// says the dump is done; false when the exchange fails (each wait has the socket's deadline).
bool sockDiagDump(int sock, const nlmsghdr& request, std::vector<char>& buf,
                  const std::function<void(const nlmsghdr*)>& take);

// The same for `request`, of message type `type`, behind its netlink header.
template <class Request>
bool sockDiagDump(int sock, uint16_t type, const Request& request, std::vector<char>& buf,
                  const std::function<void(const nlmsghdr*)>& take) {
    struct {
        nlmsghdr nlh;
        Request req;
    } msg{};
    msg.nlh.nlmsg_len = sizeof msg;
    msg.nlh.nlmsg_type = type;
    msg.nlh.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    msg.req = request;
    return sockDiagDump(sock, msg.nlh, buf, take);
}

}  // namespace vt

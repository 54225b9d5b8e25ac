#pragma once
// The kernel's socket diagnostics (NETLINK_SOCK_DIAG): which sockets there are, whose, and what they
// carry, asked by a dump request and answered in as many messages as it takes, or asked about one
// socket at a time. Other netlink families (the routes of NETLINK_ROUTE) are asked the same ways.
#include <linux/netlink.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vt::sockDiag {

// A diagnostics socket (or one of netlink family `protocol`) whose every exchange has `deadline`; -1
// when none can be had.
int open(std::chrono::milliseconds deadline, int protocol = NETLINK_SOCK_DIAG);
// Sends `size` bytes of requests to the kernel; false when that fails.
bool send(int sock, const void* data, size_t size);
// Sends one dump request and hands each answer of the request's type to `each`, reading into `buf`;
// false when the exchange fails (the kernel's error, or the deadline).
bool dump(int sock, const nlmsghdr& request, std::vector<char>& buf, const std::function<void(const nlmsghdr*)>& each);

// Sends `count` requests that each get one answer (a message of the request's type, or an error), laid
// one after another `size` bytes apart in `requests` (each with its netlink header), a batch at a time,
// and hands each answer to `each`, which says whether it could be taken. False when the exchange fails:
// `each` refused an answer, an answer came cut (none may pass `answerSize` bytes), or the deadline.
bool ask(int sock, const char* requests, size_t count, size_t size, size_t answerSize,
         const std::function<bool(const nlmsghdr*)>& each);

// The same for `request` of message type `type`, behind its netlink header.
template <class Request>
bool dump(int sock, uint16_t type, const Request& request, std::vector<char>& buf,
          const std::function<void(const nlmsghdr*)>& each) {
    struct {
        nlmsghdr nlh;
        Request req;
    } msg{};
    msg.nlh.nlmsg_len = sizeof msg;
    msg.nlh.nlmsg_type = type;
    msg.nlh.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    msg.req = request;
    return dump(sock, msg.nlh, buf, each);
}

}  // namespace vt::sockDiag

#include "control/InstanceName.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace vt::instanceName {
namespace {

// The kernel answers a dump at once; the bound only keeps a kernel that never answers from holding a launch.
constexpr int kAnswerSeconds = 2;

// The owner of the socket one message of the dump describes, when it is bound to `wanted` (the address
// bytes, with the namespace's zero byte). A connection accepted on a listener carries the listener's
// name too, with an owner of its own (root's, until it is accepted): only the bound socket counts.
std::optional<uid_t> ownerIfNamed(const nlmsghdr* h, std::string_view wanted) {
    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) return std::nullopt;
    const auto* m = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
    if (m->udiag_type != SOCK_DGRAM && m->udiag_state == TCP_ESTABLISHED) return std::nullopt;
    bool named = false;
    std::optional<uid_t> uid;
    int left = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(unix_diag_msg)));
    for (auto* a = reinterpret_cast<const rtattr*>(m + 1); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
        const auto* data = static_cast<const char*>(RTA_DATA(a));
        if (a->rta_type == UNIX_DIAG_NAME) named = std::string_view(data, RTA_PAYLOAD(a)) == wanted;
        if (a->rta_type == UNIX_DIAG_UID && RTA_PAYLOAD(a) >= sizeof(uint32_t)) {
            uint32_t v = 0;
            std::memcpy(&v, data, sizeof v);
            uid = v;
        }
    }
    return named ? uid : std::nullopt;
}

}  // namespace

std::string of(const std::string& folder) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : folder) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return "vantory-instance-" + std::to_string(::geteuid()) + "-" + hex;
}

socklen_t address(const std::string& name, sockaddr_un& addr) {
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    const size_t n = std::min(name.size(), sizeof addr.sun_path - 1);
    std::memcpy(addr.sun_path + 1, name.data(), n);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

std::optional<uid_t> holder(const std::string& name) {
    sockaddr_un addr{};
    const socklen_t length = address(name, addr);
    const std::string_view wanted(addr.sun_path, length - offsetof(sockaddr_un, sun_path));

    int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return std::nullopt;
    timeval tv{kAnswerSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = AF_UNIX;
    ask.request.udiag_states = ~0u;
    ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<uid_t> found;
    if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) == sizeof ask) {
        alignas(nlmsghdr) char buffer[32768];
        for (bool done = false; !done;) {
            sockaddr_nl from{};
            socklen_t fromLength = sizeof from;
            ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || from.nl_pid != 0) break;  // only the kernel's word counts
            int left = static_cast<int>(n);
            for (auto* h = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
                done = h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR || (found = ownerIfNamed(h, wanted));
                if (done) break;
            }
        }
    }
    ::close(fd);
    return found;
}

}  // namespace vt::instanceName

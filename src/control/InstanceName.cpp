#include "control/InstanceName.h"

#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/SockDiag.h"

namespace vt::instanceName {
namespace {

// The kernel answers a dump at once; the bound only keeps a kernel that never answers from holding a launch.
constexpr std::chrono::seconds kDeadline{2};

// The socket one message of the dump describes, when it is bound to `wanted` (the address bytes, with the
// namespace's zero byte) and its owner is told. A connection accepted on a listener carries the
// listener's name too, with an owner of its own (root's, until it is accepted): only the bound socket
// counts.
std::optional<Holder> holderIfNamed(const nlmsghdr* h, std::string_view wanted) {
    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) return std::nullopt;
    const auto* m = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
    if (m->udiag_type != SOCK_DGRAM && m->udiag_state == TCP_ESTABLISHED) return std::nullopt;
    bool named = false, shut = false;
    std::optional<uid_t> uid;
    int left = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(unix_diag_msg)));
    for (auto* a = reinterpret_cast<const rtattr*>(m + 1); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
        const auto* data = static_cast<const char*>(RTA_DATA(a));
        if (a->rta_type == UNIX_DIAG_NAME) named = std::string_view(data, RTA_PAYLOAD(a)) == wanted;
        // The kernel's own flags: 1 for the reading side shut down.
        if (a->rta_type == UNIX_DIAG_SHUTDOWN && RTA_PAYLOAD(a) >= 1) shut = (*data & 1) != 0;
        if (a->rta_type == UNIX_DIAG_UID && RTA_PAYLOAD(a) >= sizeof(uint32_t)) {
            uint32_t v = 0;
            std::memcpy(&v, data, sizeof v);
            uid = v;
        }
    }
    if (!named || !uid) return std::nullopt;
    return Holder{*uid, m->udiag_state == TCP_LISTEN && !shut};
}

// The socket bound to the address bytes `wanted`, as the kernel names it.
Bound bound(std::string_view wanted) {
    int sock = sockDiag::open(kDeadline);
    if (sock < 0) return {};
    unix_diag_req request{};
    request.sdiag_family = AF_UNIX;
    request.udiag_states = ~0u;
    request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
    std::vector<char> buf(32 * 1024);
    Bound out;
    out.told = sockDiag::dump(sock, SOCK_DIAG_BY_FAMILY, request, buf, [&](const nlmsghdr* h) {
        if (!out.holder) out.holder = holderIfNamed(h, wanted);
    });
    ::close(sock);
    if (!out.told) out.holder.reset();
    return out;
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

Bound boundToName(const std::string& name) {
    sockaddr_un addr{};
    const socklen_t length = address(name, addr);
    return bound(std::string_view(addr.sun_path, length - offsetof(sockaddr_un, sun_path)));
}

Bound boundToPath(const std::string& path) {
    // The kernel keeps a path's address with its closing zero byte.
    return bound(std::string_view(path.c_str(), path.size() + 1));
}

}  // namespace vt::instanceName

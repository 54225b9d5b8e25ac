/*
 * Names the control socket's file and builds the socket address for a path, refusing one that
 * cannot be held whole.
 */
#include "control/SocketAddress.h"

#include <cstddef>
#include <cstring>

namespace vt {

std::string controlSocketPath(const std::string& folder) { return folder + "/control.sock"; }

std::optional<UnixAddress> unixAddress(std::string_view path) {
    UnixAddress out;
    // One byte stays for the terminating zero.
    if (path.empty() || path.size() >= sizeof out.address.sun_path || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    out.address.sun_family = AF_UNIX;
    std::memcpy(out.address.sun_path, path.data(), path.size());
    // Counts the bytes before the path, the path and its zero, which `address{}` already put
    // there: a 12-byte path adds 13.
    out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return out;
}

}  // namespace vt

#pragma once
// Where the running application listens for control requests, and the address both ends connect with.
#include <sys/socket.h>
#include <sys/un.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/SupportFolder.h"

namespace vt {

// control.sock in `folder` (by default the support folder, looked up at each call).
std::string controlSocketPath(const std::string& folder = supportFolderPath());

// The Unix-domain address of `path`, with its length. Absent when the path is empty, holds a zero byte
// or does not fit the address whole: a cut path would name another file.
struct UnixAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};
std::optional<UnixAddress> unixAddress(std::string_view path);

}  // namespace vt

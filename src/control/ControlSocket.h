#pragma once
// The control socket: the Unix stream socket in the support folder on which the running application
// answers agents' tool calls. The --mcp mode connects here for every call; the listening side (and the
// single-instance socket beside it) is made the same way. The application also leaves a rendezvous in
// the user's runtime folder, a link to its socket, so that a caller whose environment names another
// support folder, or none, still finds it.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <vector>

#include "base/SupportFolder.h"

namespace vt::ControlSocket {

// The member that a failure reply carries, true, when its request was not run because the application is
// quitting: the caller may ask a copy started after it.
inline constexpr std::string_view quittingMember = "quitting";

// control.sock in `folder`: by default the support folder, looked up at each call.
std::string path(const std::string& folder = supportFolderPath());
// The rendezvous in the runtime folder `runtimeFolder`.
std::string rendezvousPath(const std::string& runtimeFolder);
// Where a caller looks for the running application, first to last: the control socket in the support
// folder, then the rendezvous in each of the user's private runtime folders.
std::vector<std::string> searchPaths();
// The socket address of `socketPath`. Absent when the path does not fit in sun_path with its closing
// zero byte: a cut path would name another file, so both sides refuse it instead.
std::optional<sockaddr_un> address(const std::string& socketPath);
// A connected descriptor (close-on-exec) with `timeout` as its send and receive time-out, or -1. A socket
// whose listener runs as another user is refused like one that does not answer.
int connect(std::chrono::milliseconds timeout, const std::string& socketPath = path());
// The same for any address (one in the abstract namespace too), whoever listens there.
int connectAddress(const sockaddr_un& addr, socklen_t length, std::chrono::milliseconds timeout);
// A listening socket (close-on-exec, plus `flags` such as SOCK_NONBLOCK) bound at `socketPath` with mode
// 0600, or -1. A socket left at the path by a crashed run gives way; any other kind of file stays.
int listen(const std::string& socketPath, int backlog, int flags = 0);
// Whether something that is no socket (a file, a folder, a FIFO) is at `socketPath`. It is not ours to
// remove, so nothing can listen there until the person moves it.
bool occupied(const std::string& socketPath);
// Whether the process at the other end of `fd` runs as our own user.
bool peerIsOurUser(int fd);
// Writes all of `bytes`, continuing short writes; false when the peer has gone or the send time-out
// passed first. Never raises SIGPIPE.
bool sendAll(int fd, std::string_view bytes);

}  // namespace vt::ControlSocket

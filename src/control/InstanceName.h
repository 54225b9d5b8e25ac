#pragma once
// The name in the abstract socket namespace that the running copy of a user and support folder holds
// (app/SingleInstance.h). Anyone may bind any name, and the name is plain to compute, so another local
// user can take ours first: a name that is held says nothing until the kernel says whose socket holds it.
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <optional>
#include <string>
#include <string_view>

namespace vt::instanceName {

// The name for this process's user and `folder`, without the leading zero byte of the namespace. The
// folder's path goes in as a hash, since a name is at most 107 bytes.
std::string of(const std::string& folder);
// `name` in the abstract namespace (a leading zero byte, and no closing one) in `addr`; its length.
socklen_t address(const std::string& name, sockaddr_un& addr);
// A socket bound to an address, as the kernel's socket diagnostics tell it: whose it is, and whether it
// takes connections (listening, its reading side not shut down). A running copy that is stopping shuts
// its listening sockets down and holds their addresses until it has gone; one that is starting has bound
// its name and listens an instant later.
struct Holder {
    uid_t user = 0;
    bool listening = false;
};
struct Bound {
    bool told = false;              // the kernel answered
    std::optional<Holder> holder;   // absent when no socket is bound there
};
// The socket bound to `name` in the abstract namespace.
Bound boundToName(const std::string& name);
// The socket bound to the path `path` (one that still listens after its file was removed too).
Bound boundToPath(const std::string& path);
// The socket bound to `name`; absent when none is or the kernel cannot say.
inline std::optional<Holder> holder(const std::string& name) { return boundToName(name).holder; }

}  // namespace vt::instanceName

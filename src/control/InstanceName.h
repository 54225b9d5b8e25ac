#pragma once
// The name in the abstract socket namespace that the running copy of a user and support folder holds
// (app/SingleInstance.h). Anyone may bind any name, and the name is plain to compute, so another local
// user can take ours first: a name that is held says nothing until the kernel says whose socket holds it.
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <optional>
#include <string>

namespace vt::instanceName {

// The name for this process's user and `folder`, without the leading zero byte of the namespace. The
// folder's path goes in as a hash, since a name is at most 107 bytes.
std::string of(const std::string& folder);
// `name` in the abstract namespace (a leading zero byte, and no closing one) in `addr`; its length.
socklen_t address(const std::string& name, sockaddr_un& addr);
// The user whose socket is bound to `name`, listening or not, as the kernel's socket diagnostics tell it;
// absent when no socket holds it or the kernel cannot say.
std::optional<uid_t> holder(const std::string& name);

}  // namespace vt::instanceName

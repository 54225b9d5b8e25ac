#pragma once
// The kernel's socket diagnostics (NETLINK_SOCK_DIAG), shared by the readers that ask it about sockets.

namespace vt {

// A sock_diag socket whose every exchange has a one-second deadline; -1 when none can be had.
int openSockDiag();

}  // namespace vt

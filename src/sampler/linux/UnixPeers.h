#pragma once
// Who is connected to whom over Unix sockets: the kernel knows each connected socket's peer, and the
// socket inodes in /proc/<pid>/fd say which process holds either end. This is how a client is told
// from the server it talks to, where neither holds anything else of the other's.
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace vt {

// Every connected Unix socket of this network namespace (by inode) with its peer's inode; absent when
// the kernel refused the question (each exchange has a one-second deadline).
std::optional<std::unordered_map<uint64_t, uint64_t>> unixPeers();

}  // namespace vt

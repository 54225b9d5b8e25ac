#pragma once
// The descriptor table of a process, as /proc/<pid>/fd shows it. Listing it costs a directory read and a
// readlink per descriptor, so callers do it only on their own cadence.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vt {

// Calls `fn(fd, link)` for every descriptor of `pid` (link: "socket:[123]", "/dev/dri/renderD128", …).
// `procFd` is an open descriptor of the proc root. False when the table cannot be listed (gone, EACCES).
bool forEachFdLink(int procFd, int32_t pid, const std::function<void(int fd, std::string_view link)>& fn);

// The inode of the socket at descriptor `fd` of `pid`; absent when that descriptor is closed or holds
// anything else. One readlink, for a holder already found.
std::optional<uint64_t> socketAt(int procFd, int32_t pid, int fd);

// The inode of a link "socket:[<inode>]"; absent for any other link.
std::optional<uint64_t> socketInode(std::string_view link);

// Every numeric entry of the directory `dirFd` (read from its start with getdents64 into `buf`), with
// its inode number. Returns false when the directory cannot be read.
bool forEachNumericEntry(int dirFd, char* buf, size_t cap, const std::function<void(int64_t, uint64_t)>& fn);

}  // namespace vt

#pragma once
// The files a running process holds open, as /proc/<pid>/fd shows them: an agent that keeps its session
// file open while it runs says by that which of the files is its own. Its sockets say whom it talks to.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// A held file by what it is, not by its path, which may have changed since it was opened; the path is
// the one the kernel names it by now.
struct HeldFile {
    dev_t device = 0;  // 0 with inode 0 when the file could not be looked at
    ino_t inode = 0;
    std::string path;
};

// Which files are asked about: those whose paths lie under `folder` (a path with its links resolved) and
// end in `suffix`.
struct HeldKind {
    std::string_view folder;
    std::string_view suffix;
};

struct Holdings {
    std::vector<HeldFile> files;    // of the kinds asked about, in descriptor order
    std::vector<uint64_t> sockets;  // the inodes of its sockets
};

// What `pid`'s descriptors hold of `kinds`, and its sockets. Absent when the descriptors cannot be
// listed (the process has gone, is another user's, or keeps others from looking), which tells nothing
// of what it holds.
std::optional<Holdings> holdings(int32_t pid, const std::vector<HeldKind>& kinds);

}  // namespace vt

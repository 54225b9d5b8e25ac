#pragma once
// The files a running process holds open, as /proc/<pid>/fd shows them: an agent that keeps its session
// file open while it runs says by that which of the files is its own.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// A held file by what it is, not by its path, which may have changed since it was opened.
struct HeldFile {
    dev_t device = 0;  // 0 with inode 0 when the file could not be looked at
    ino_t inode = 0;
};

// The files of `pid`'s descriptors whose paths lie under `folder` (a path with its links resolved) and
// end in `suffix`; empty when there are none. Absent when the descriptors cannot be listed (the process
// has gone, is another user's, or keeps others from looking), which tells nothing of what it holds.
std::optional<std::vector<HeldFile>> heldFiles(int32_t pid, std::string_view folder, std::string_view suffix);

}  // namespace vt

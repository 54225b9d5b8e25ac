#pragma once
// Follows an append-only JSON Lines file (an agent's transcript or rollout): each read hands on only the
// complete lines appended since the last one. A partial last line waits for its line feed; a file that
// shrank or was replaced (another inode) is read again from its start. One Tail per followed file, used
// from one thread; it reads with plain syscalls into a per-thread buffer, so a read of an unchanged file
// costs an open, an fstat and a close, and following many files keeps no buffer per file.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <sys/types.h>

namespace vt {

class Tail {
public:
    // One read consumes at most this many bytes; the rest waits for the next read.
    static constexpr uint64_t kReadBudget = 64'000'000;

    // The longest line handed on: with its line feed it must fit in one read, or a longer line could
    // never be told from one still being written and would hold the file up for good.
    static constexpr uint64_t kLongestLine = kReadBudget - 1;

    // Lines longer than `lineLimit` bytes (capped at kLongestLine) are skipped whole, up to their line feed.
    explicit Tail(uint64_t lineLimit = kLongestLine);

    // Calls `handler` with each new complete line, in file order, without its line feed (a carriage
    // return stays). Empty lines and lines of one or two bytes are skipped. The view is valid only
    // during the call. A file that cannot be opened produces nothing and leaves the position alone.
    void read(const std::string& path, const std::function<void(std::string_view line)>& handler);

    // The byte position up to which lines have been consumed.
    uint64_t offset() const { return offset_; }
    // The file the position belongs to (device and inode); both 0 until a read has opened one.
    std::pair<dev_t, ino_t> file() const { return {device_, inode_}; }

private:
    uint64_t lineLimit_;
    uint64_t offset_ = 0;
    // The file the offset belongs to; another inode at the same path means the file was replaced.
    dev_t device_ = 0;
    ino_t inode_ = 0;
    // The offset lies inside a line that was too long: everything up to its line feed is dropped.
    bool skipping_ = false;
};

}  // namespace vt

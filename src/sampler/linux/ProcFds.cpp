/*
 * Walks numeric directory entries under /proc and resolves descriptor links to socket inodes.
 * forEachFdLink lists a whole table through forEachNumericEntry, while socketAt goes straight to
 * one descriptor. Paths are built in stack buffers and opened relative to the proc root's
 * descriptor.
 */
#include "sampler/linux/ProcFds.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

#include "base/Files.h"

namespace vt {

namespace {

std::optional<int64_t> numericName(const char* name) {
    int64_t v = 0;
    const char* end = name;
    while (*end) ++end;
    if (end == name) return std::nullopt;
    // The number must span the whole name: "12a" stops early and is refused, as is a value too
    // large for 64 bits.
    auto [p, ec] = std::from_chars(name, end, v);
    if (ec != std::errc() || p != end || v < 0) return std::nullopt;
    return v;
}

}  // namespace

bool forEachNumericEntry(int dirFd, char* buf, size_t cap, const std::function<void(int64_t, uint64_t)>& fn) {
    // Rewinding lets the same open directory be listed again and again.
    if (::lseek(dirFd, 0, SEEK_SET) < 0) return false;
    return forEachDirEntry(dirFd, buf, cap, [&](const char* name, uint64_t inode) {
        if (name[0] < '0' || name[0] > '9') return;
        if (auto v = numericName(name)) fn(*v, inode);
    });
}

bool forEachFdLink(int procFd, int32_t pid, const std::function<void(int fd, std::string_view link)>& fn) {
    char path[48];
    auto r = std::to_chars(path, path + 32, pid);
    const char suffix[] = "/fd";
    // sizeof counts the closing zero, so this copy also terminates the path.
    std::copy(suffix, suffix + sizeof suffix, r.ptr);
    int dir = ::openat(procFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    alignas(8) char buf[8192];
    char link[256];
    bool ok = forEachNumericEntry(dir, buf, sizeof buf, [&](int64_t fd, uint64_t) {
        char name[24];
        auto e = std::to_chars(name, name + 23, fd);
        *e.ptr = 0;
        // The link is read relative to the open directory, so the bare number is enough. A
        // descriptor closed meanwhile fails here and is skipped.
        ssize_t n = ::readlinkat(dir, name, link, sizeof link);
        // readlink cuts long targets silently, so a full buffer may hold half a link and is
        // dropped.
        if (n <= 0 || static_cast<size_t>(n) >= sizeof link) return;
        // The view points into a buffer reused for the next descriptor; the callback must copy
        // what it keeps.
        fn(static_cast<int>(fd), std::string_view(link, static_cast<size_t>(n)));
    });
    ::close(dir);
    return ok;
}

std::optional<uint64_t> socketAt(int procFd, int32_t pid, int fd) {
    char path[48];
    auto r = std::to_chars(path, path + 20, pid);
    const char middle[] = "/fd/";
    // Four characters, without the closing zero, so the descriptor number follows directly, as in
    // "123/fd/7".
    r.ptr = std::copy(middle, middle + 4, r.ptr);
    r = std::to_chars(r.ptr, path + sizeof path - 1, fd);
    *r.ptr = 0;
    char link[64];
    ssize_t n = ::readlinkat(procFd, path, link, sizeof link);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof link) return std::nullopt;
    return socketInode(std::string_view(link, static_cast<size_t>(n)));
}

std::optional<uint64_t> socketInode(std::string_view link) {
    constexpr std::string_view prefix = "socket:[";
    // The two extra characters are at least one digit and the bracket, so the digits below are
    // never an empty range.
    if (link.size() < prefix.size() + 2 || link.substr(0, prefix.size()) != prefix || link.back() != ']')
        return std::nullopt;
    uint64_t v = 0;
    const char* b = link.data() + prefix.size();
    const char* e = link.data() + link.size() - 1;
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e) return std::nullopt;
    return v;
}

}  // namespace vt

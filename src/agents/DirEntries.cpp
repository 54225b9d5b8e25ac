#include "agents/DirEntries.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vt {

std::vector<DirEntry> dirEntries(const std::string& path) {
    std::vector<DirEntry> out;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return out;
    const int fd = ::dirfd(dir);
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        DirEntry entry{std::string(name), false, std::nullopt};
        struct stat st{};
        if (::fstatat(fd, e->d_name, &st, 0) == 0) {
            entry.folder = S_ISDIR(st.st_mode);
            entry.modified = Date(std::chrono::duration_cast<Date::duration>(
                std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        }
        out.push_back(std::move(entry));
    }
    ::closedir(dir);
    // A stable order: the folder's own order changes from one file system to the next.
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
}

std::string_view pathExtension(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

std::string_view withoutExtension(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

}  // namespace vt

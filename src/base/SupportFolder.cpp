#include "base/SupportFolder.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vt {

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string supportFolderPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // The base directory specification says a relative value is invalid and must be ignored.
    std::string base = (data && data[0] == '/') ? std::string(data) : homeFolder() + "/.local/share";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/Vantory";
}

bool makeFolders(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), at == path.size() ? mode : 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> ensureSupportFolder() {
    std::string path = supportFolderPath();
    if (!makeFolders(path, 0700)) return std::nullopt;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) return std::nullopt;
    return path;
}

}  // namespace vt

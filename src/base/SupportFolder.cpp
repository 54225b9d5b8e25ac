#include "base/SupportFolder.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Files.h"

namespace vt {

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string folderFromEnv(const char* variable, const std::string& fallback) {
    const char* value = std::getenv(variable);
    std::string path = (value && value[0] == '/') ? std::string(value) : fallback;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::vector<std::string> dataFolders() {
    std::vector<std::string> out{folderFromEnv("XDG_DATA_HOME", homeFolder() + "/.local/share")};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    for (std::string_view d : split(dirs && *dirs ? dirs : "/usr/local/share:/usr/share", ':'))
        if (!d.empty() && d.front() == '/') out.emplace_back(d);
    return out;
}

std::string supportFolderPath() {
    return folderFromEnv("XDG_DATA_HOME", homeFolder() + "/.local/share") + "/Vantory";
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

namespace {

// The folder made when missing, checked to be our own, and made 0700; false when it is no folder, is
// another user's (whose mode is theirs to choose) or cannot be made private.
bool makePrivate(const std::string& path) {
    if (!makeFolders(path, 0700)) return false;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    return (st.st_mode & 07777) == 0700 || ::chmod(path.c_str(), 0700) == 0;
}

}  // namespace

std::optional<std::string> ensureSupportFolder() { return ensurePrivateFolder(supportFolderPath()); }

std::optional<std::string> ensurePrivateFolder(const std::string& path) {
    if (!makePrivate(path)) return std::nullopt;
    return path;
}

}  // namespace vt

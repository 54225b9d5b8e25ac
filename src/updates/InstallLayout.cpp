/*
 * Finds the build tree the running program belongs to and replaces it through renames inside one
 * install root. The copy found by findInstalledCopy supplies the root, makeIncomingFolder makes
 * the folder to unpack into under that root, and swapIn takes both. Keeping the work folder there
 * keeps it on the root's own filesystem, which rename needs. Failures come back as text for the
 * caller, except in removeTree and syncFolder, which drop them.
 */
#include "updates/InstallLayout.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Files.h"

namespace vt::install {

namespace {

// Reads errno as it stands, so call it right after the failed call and before any clean-up that
// may change errno.
std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// A unique name for a link or folder of our own in `root`.
std::string workName(const std::string& root, const char* kind) {
    // The pid separates processes and the counter separates calls: process 812 gets .old-812-1,
    // then .current-812-2. swapIn's final sweep finds left-overs by these prefixes.
    static unsigned counter = 0;
    return root + "/." + kind + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

void syncFolder(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

FindResult findInstalledCopy(const std::string& executable) {
    FindResult result;
    char resolved[PATH_MAX];
    if (executable.empty() || !::realpath(executable.c_str(), resolved)) {
        result.problem = "the running program cannot be found";
        return result;
    }
    // With links resolved, a start through `current` yields the path inside the real build folder.
    std::string exe = resolved;
    std::optional<TreePlace> place = placeInTree(exe);
    if (!place) {
        result.problem = "this copy (" + exe +
                         ") was not installed with `make install`, so it cannot replace itself; a copy from "
                         "a system package is updated by its package manager";
        return result;
    }
    if (::access(place->root.c_str(), W_OK) != 0) {
        result.problem = "Vantory can't write to its install folder " + place->root;
        return result;
    }
    result.copy = *place;
    return result;
}

FindResult runningCopy() {
    // An unreadable link becomes an empty path, which findInstalledCopy reports as a program that
    // cannot be found.
    std::optional<std::string> exe = readLink("/proc/self/exe");
    return findInstalledCopy(exe.value_or(""));
}

std::optional<std::string> makeIncomingFolder(const std::string& root, std::string* error) {
    std::string path = root + "/.incoming-XXXXXX";
    // mkdtemp writes the chosen name into `path` itself and makes the folder private; the mode is
    // widened because this very folder later becomes the build folder.
    if (!::mkdtemp(path.data())) {
        if (error) *error = errnoText("The update folder could not be made in " + root);
        return std::nullopt;
    }
    ::chmod(path.c_str(), 0755);
    return path;
}

std::optional<std::string> swapIn(const InstalledCopy& running, const std::string& incoming, int64_t build) {
    const std::string& root = running.root;
    const std::string name = buildFolderName(build);
    const std::string target = root + "/" + name;
    const std::string current = root + "/" + std::string(currentLink);

    // A folder of this build left by an update that stopped half-way is replaced; one already in use
    // means the build is installed.
    if (std::optional<std::string> inUse = readLink(current); inUse && *inUse == name) {
        removeTree(incoming);
        return std::nullopt;
    }
    struct stat st{};
    if (::lstat(target.c_str(), &st) == 0) {
        // Moved aside first because rename cannot replace a folder that has something in it.
        std::string aside = workName(root, "old");
        if (::rename(target.c_str(), aside.c_str()) != 0) {
            std::string error = errnoText("The update could not replace " + target);
            removeTree(incoming);
            return error;
        }
        removeTree(aside);
    }
    if (::rename(incoming.c_str(), target.c_str()) != 0) {
        std::string error = errnoText("The update could not be moved into " + root);
        removeTree(incoming);
        return error;
    }
    std::string link = workName(root, "current");
    // The link holds the bare folder name, so it is relative to the root. symlink cannot
    // overwrite, hence the second name and the rename.
    if (::symlink(name.c_str(), link.c_str()) != 0 || ::rename(link.c_str(), current.c_str()) != 0) {
        std::string error = errnoText("The update could not be switched on");
        ::unlink(link.c_str());
        removeTree(target);
        return error;
    }
    syncFolder(root);

    // Only the new build and the running one stay; left-overs of stopped updates go too.
    for (const std::string& entry : listDir(root)) {
        // Running build 40 and installing 41 removes build-39 and keeps build-40.
        bool oldBuild = isBuildFolderName(entry) && entry != name && entry != running.buildFolder;
        bool leftOver = startsWith(entry, ".incoming-") || startsWith(entry, ".old-");
        if (oldBuild || leftOver) removeTree(root + "/" + entry);
        else if (startsWith(entry, ".current-")) ::unlink((root + "/" + entry).c_str());
    }
    return std::nullopt;
}

void removeTree(const std::string& path) {
    // The error code keeps remove_all from throwing on filesystem errors.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

}  // namespace vt::install

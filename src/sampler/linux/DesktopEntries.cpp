#include "sampler/linux/DesktopEntries.h"

#include <mutex>
#include <unordered_map>

#include "base/Files.h"
#include "base/SupportFolder.h"
#include "sampler/linux/DesktopIndex.h"

namespace vt::DesktopEntries {
namespace {

struct EntryInfo {
    std::string name;
    bool noDisplay = false;
    bool opensFiles = false;  // its launch hands it files or links
};

// Entry files are read once per path for the life of the process; the audio reader and the quit check
// ask from other threads.
EntryInfo entryInfo(const std::string& path) {
    static std::mutex lock;
    static std::unordered_map<std::string, EntryInfo> cache;
    std::lock_guard guard(lock);
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    EntryInfo info;
    if (auto fields = DesktopIndex::read(path, DesktopIndex::userLocale())) {
        info.name = fields->name;
        info.noDisplay = fields->noDisplay;
        info.opensFiles = DesktopIndex::opensFiles(fields->exec);
    }
    if (info.name.empty()) info.name = DesktopIndex::idFromPath(path);
    cache.emplace(path, info);
    return info;
}

std::optional<std::string> bundleID(const std::string& path) {
    if (!endsWith(path, ".desktop")) return std::nullopt;
    std::string id = DesktopIndex::idFromPath(path);
    if (id.empty()) return std::nullopt;
    return id;
}

// Installed system-wide (not in the user's home, not a flatpak or snap) and hidden from menus, like the
// desktop shell's own entry. A hidden entry that is handed files (a runtime the distribution installs
// for the person's games or scripts, such as love's) runs what the person opened: no part of the system.
bool isSystemEntry(const std::string& path, const EntryInfo& info) {
    if (path.empty() || path.front() != '/' || !endsWith(path, ".desktop")) return false;
    std::string home = homeFolder();
    if (!home.empty() && home != "/" && startsWith(path, home + "/")) return false;
    if (path.find("/flatpak/") != std::string::npos || startsWith(path, "/var/lib/snapd/") || startsWith(path, "/snap/"))
        return false;
    return info.noDisplay && !info.opensFiles;
}

}  // namespace

AppEntry lookup(const std::string& path) {
    EntryInfo info = entryInfo(path);
    AppEntry entry;
    entry.id = bundleID(path);
    entry.system = isSystemEntry(path, info);
    entry.name = std::move(info.name);
    return entry;
}

}  // namespace vt::DesktopEntries

#pragma once
// What the app grouper shows of an app, looked up by its bundle path: on Linux the path of its desktop
// entry (records/AppUsage.h says what each app field holds). The lookup is the platform layer's
// (DesktopEntries::lookup reads desktop entries), injected so the grouping reads no files itself.
#include <functional>
#include <optional>
#include <string>

namespace vt {

struct AppEntry {
    std::string name;               // in the user's language
    std::optional<std::string> id;  // the bundle ID (the desktop-file ID); absent for a path that is no entry
    bool system = false;            // the system's own (the desktop shell itself), which must never be quit
};

// Callable from any thread.
using AppEntryLookup = std::function<AppEntry(const std::string& bundlePath)>;

}  // namespace vt

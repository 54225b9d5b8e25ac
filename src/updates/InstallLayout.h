#pragma once
// Where an installed Vantory lives, and how an update replaces it. This is the one description of the
// layout: `make install` builds it and the update engine swaps it.
//
//   <root>/                        the install root, owned and writable by the person: by default
//                                  ~/.local/lib/vantory (<PREFIX>/lib/vantory, PREFIX defaulting to ~/.local)
//   <root>/build-<N>/              the whole tree of build number N: bin/vantory (the executable),
//                                  lib/vantory/libvantory-app.so (the application mode, which the
//                                  executable finds at ../lib/vantory from its resolved path) and
//                                  whatever else the build carries. An update archive holds exactly such
//                                  a tree, entries relative to it ("bin/vantory", "lib/vantory/…").
//   <root>/current -> build-<N>    a relative symbolic link to the build in use. Whatever must find
//                                  Vantory across updates (the desktop entry, the autostart entry, the
//                                  MCP command) names <root>/current/bin/vantory, and
//                                  <PREFIX>/bin/vantory is a symbolic link to it (a link, not a copy:
//                                  the program finds its library and its install folder from the path
//                                  the kernel resolves for it).
//   <root>/.incoming-*, .old-*, .current-*
//                                  work folders and links of an update under way, gone when it ends.
//
// An update unpacks the new build into .incoming-*, renames it to build-<N>, makes a new link to it and
// renames that link over `current`. rename(2) replaces the link atomically, so whoever opens
// current/bin/vantory gets the old build or the new one, never a mix, and a failure at any earlier
// step leaves `current` as it was. The running build's folder stays until the next update (a running
// program keeps its files); other builds are removed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/InstallTree.h"

namespace vt::install {

// The running build's place in its tree.
using InstalledCopy = TreePlace;

struct FindResult {
    std::optional<InstalledCopy> copy;
    std::string problem;  // why there is no copy to update, as a phrase ("this copy …")
};

// The installed copy that `executable` belongs to, when it runs from the layout above and the person
// can write its root.
FindResult findInstalledCopy(const std::string& executable);
// The same for this process's own executable.
FindResult runningCopy();

// A fresh, empty work folder in `root` for unpacking; absent (with `error`) when it cannot be made.
std::optional<std::string> makeIncomingFolder(const std::string& root, std::string* error);
// Moves the unpacked tree `incoming` in as build `build` and points `current` at it. On failure `current`
// is unchanged and `incoming` is gone; returns the error.
std::optional<std::string> swapIn(const InstalledCopy& running, const std::string& incoming, int64_t build);
// Removes a folder and everything in it, never following links.
void removeTree(const std::string& path);

}  // namespace vt::install

#pragma once
// The names of an installed Vantory's tree, and where in it a program runs from. The tree itself (how it
// is laid out and how an update swaps it) is described in updates/InstallLayout.h; the core needs only
// this much of it: whatever Vantory writes down for later (the autostart entry, Claude Code's status-line
// command, the MCP launcher's path) must name the link that survives updates, not the build folder the
// kernel resolved the running program to.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt::install {

inline constexpr std::string_view currentLink = "current";
inline constexpr std::string_view buildPrefix = "build-";
inline constexpr std::string_view program = "bin/vantory";

// "build-41".
std::string buildFolderName(int64_t build);
// "build-" followed by digits only.
bool isBuildFolderName(std::string_view name);
// <root>/current/bin/vantory: the path that stays valid across updates.
std::string stableProgram(const std::string& root);

struct TreePlace {
    std::string root;         // no trailing slash
    std::string buildFolder;  // "build-41"
};

// The tree a resolved program path runs from: <root>/build-<N>/bin/vantory with <root>/current a link.
std::optional<TreePlace> placeInTree(const std::string& resolvedProgram);
// The stable path of the program at `resolvedProgram` when it runs from an install tree whose current
// build still has a program; the path itself otherwise (a build folder, a system package).
std::string stableExecutable(const std::string& resolvedProgram);

}  // namespace vt::install

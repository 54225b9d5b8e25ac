#pragma once
// Environments as "NAME=value" entries: this process's own, one a program is started with, one another
// program printed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// The value of `name` among `environment`'s entries (the first one, as getenv finds it); null when missing.
const char* valueIn(const std::vector<std::string>& environment, std::string_view name);
// This process's environment.
std::vector<std::string> ownEnvironment();
// Why the toolkit would find no display to show a window on with `environment`: its platform is the
// desktop's own (none named, or only X11 and Wayland) and neither DISPLAY nor WAYLAND_DISPLAY is set.
// Absent when a display, or another platform, is named.
std::optional<std::string> missingDisplay(const std::vector<std::string>& environment);

}  // namespace vt

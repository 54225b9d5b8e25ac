#pragma once
// Which control group a process lives in. Desktops start every app in a systemd scope or service of its
// own (and flatpak and snap in theirs), so the cgroup tells which launch a process belongs to.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/SysRoot.h"

namespace vt::cgroup {

// The cgroup path of /proc/<pid>/cgroup under `root` (as `cgroupPath` reads it); absent when the file
// cannot be read or names no group below the root.
std::optional<std::string> read(const SysRoot& root, int32_t pid);

// The last component of a cgroup path ("app-gnome-org.gnome.Terminal-1234.scope").
std::string_view leaf(std::string_view path);

// systemd's unit-name escaping undone: "\x2d" becomes "-".
std::string unescape(std::string_view name);

}  // namespace vt::cgroup

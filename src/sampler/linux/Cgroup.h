#pragma once
// Which control group a process lives in. Desktops start every app in a systemd scope or service of its
// own (and flatpak and snap in theirs), so the cgroup tells which launch a process belongs to.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/SysRoot.h"

namespace vt::cgroup {

// The process's cgroup path from the text of /proc/<pid>/cgroup: the unified "0::" line, or, when that is
// "/" or missing (hybrid hierarchies keep the unified tree empty), the "name=systemd:" line. Absent when
// neither names a group.
std::optional<std::string> parse(std::string_view text);

// /proc/<pid>/cgroup of `root`, parsed.
std::optional<std::string> read(const SysRoot& root, int32_t pid);

// The last component of a cgroup path ("app-gnome-org.gnome.Terminal-1234.scope").
std::string_view leaf(std::string_view path);

// systemd's unit-name escaping undone: "\x2d" becomes "-".
std::string unescape(std::string_view name);

}  // namespace vt::cgroup

#pragma once
// A folder's entries with the facts the agent readers filter on, from one listing: the name, whether it
// is a folder, and its last modification. Empty when the folder cannot be listed.
#include <optional>
#include <string>
#include <vector>

#include "base/Clock.h"

namespace vt {

struct DirEntry {
    std::string name;
    bool folder = false;
    std::optional<Date> modified;  // absent when the entry cannot be looked at
};

std::vector<DirEntry> dirEntries(const std::string& path);

// The name's extension after its last dot ("" without one); and the name without it.
std::string_view pathExtension(std::string_view name);
std::string_view withoutExtension(std::string_view name);

}  // namespace vt

#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/Clock.h"

namespace vt {

// One running coding-agent process tree, identified by its topmost agent process.
struct AgentSession {
    int32_t pid = 0;
    std::string tool;  // "Claude Code" or "Codex"
    std::optional<std::string> folder;
    std::optional<Date> started;
    int processCount = 1;
    double cpu = 0;       // sum, percent of one core
    uint64_t memory = 0;  // sum, bytes
    bool working = false; // busy at a sample less than 8 s ago
    std::optional<Date> idleSince;

    int32_t id() const { return pid; }
    // The folder with the home folder shown as "~" (only on a path boundary: /home/bobby is not ~by).
    std::string shortFolder() const;
    bool operator==(const AgentSession&) const = default;
};

// `folder` with `home` replaced by "~" when it is the home folder or lies inside it.
std::string shortFolder(const std::string& folder, const std::string& home);

}  // namespace vt

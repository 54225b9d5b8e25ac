#pragma once
// One process looked up by its pid, away from the sampler's tick: when it started and which program it
// runs. For the occasional question whether a pid that a file names is still the process that wrote it
// (pids are reused within minutes on a busy machine); the per-tick scan keeps its own descriptors.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/SysRoot.h"

namespace vt {

struct RunningProcess {
    Date started;
    std::string comm;  // the kernel's command name (at most 15 bytes)
    std::string path;  // the executable, without " (deleted)"; "" when it cannot be read (another user's)
    bool ended = false;  // it has exited and waits for its parent to collect it (a zombie)
};

// Absent when there is no such process or its /proc entry cannot be read.
std::optional<RunningProcess> runningProcess(int32_t pid, const SysRoot& root = SysRoot::real());

// Whether that process runs Claude Code, by the agent tracker's rules (its arguments read only when its
// names leave the question open).
bool runsClaudeCode(const RunningProcess& process, int32_t pid, const SysRoot& root = SysRoot::real());

}  // namespace vt

#pragma once
// What the app grouper and the agent tracker ask about a process beyond its sample. The process sampler
// answers for the live machine; tests answer from a table.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sampler/SystemProcess.h"

namespace vt {

// How a process was started, as the kernel keeps it: its process group and session (their leaders'
// pids; 0 when unknown or outside this pid namespace) and its controlling terminal's device number (0
// for none).
struct ProcessTies {
    int32_t group = 0;
    int32_t session = 0;
    int32_t tty = 0;
};

class ProcessInfoSource {
public:
    virtual ~ProcessInfoSource() = default;
    // Active logical processors.
    virtual int cores() const = 0;
    // The argument vector, the first being the name the process was started under; empty when unreadable.
    virtual std::vector<std::string> arguments(int32_t pid) const = 0;
    // The current folder; absent when unreadable or "/".
    virtual std::optional<std::string> workingFolder(int32_t pid) const = 0;
    // The value of the variable `name` in the environment the process was started with; absent when it
    // has none or the environment cannot be read.
    virtual std::optional<std::string> environment(int32_t, std::string_view) const { return std::nullopt; }
    // The cgroup path; absent when unreadable.
    virtual std::optional<std::string> cgroup(int32_t pid) const = 0;
    // Whether two processes' cgroups are the same (two unreadable ones count as the same). Asked for
    // nearly every process on every tick: a source that keeps the paths compares them without a copy.
    virtual bool sameCgroup(int32_t a, int32_t b) const { return cgroup(a) == cgroup(b); }
    // What the process's cgroup says of it, read below `root` (SystemProcess::says). Asked for every
    // system account's process on every tick, like sameCgroup.
    virtual SystemProcess::Cgroup cgroupSays(int32_t pid, std::string_view root) const {
        const std::optional<std::string> path = cgroup(pid);
        return SystemProcess::says(path ? std::string_view(*path) : std::string_view(), root);
    }
    virtual ProcessTies ties(int32_t) const { return {}; }
    // A variable of the environment the process was started with, told apart from one not yet readable.
    // A process inside exec shows its new program before its arguments and environment, which read
    // empty until the kernel sets both at once: while the arguments read empty the answer is not yet
    // known (ask again next time); once they show, the environment may have been read just before they
    // came, and is read again. `args` receives the arguments where they had to be read.
    struct StartingVariable {
        bool known = true;
        std::optional<std::string> value;
    };
    StartingVariable startingVariable(int32_t pid, std::string_view name,
                                      std::vector<std::string>* args = nullptr) const;
    // The nearest ancestor in the same cgroup that has an app identity; absent when none.
    virtual std::optional<int32_t> responsiblePid(int32_t pid) const = 0;
};

}  // namespace vt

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

class ProcessInfoSource {
public:
    virtual ~ProcessInfoSource() = default;
    // Active logical processors.
    virtual int cores() const = 0;
    // The argument vector, the first being the name the process was started under; empty when unreadable.
    virtual std::vector<std::string> arguments(int32_t pid) const = 0;
    // The current folder; absent when unreadable or "/".
    virtual std::optional<std::string> workingFolder(int32_t pid) const = 0;
    // The cgroup path; absent when unreadable.
    virtual std::optional<std::string> cgroup(int32_t pid) const = 0;
    // Whether two processes' cgroups are the same (two unreadable ones count as the same). Asked for
    // nearly every process on every tick: a source that keeps the paths compares them without a copy.
    virtual bool sameCgroup(int32_t a, int32_t b) const { return cgroup(a) == cgroup(b); }
    // Whether the process is part of the system (SystemProcess::contains over its user and cgroup), to
    // the program run as user `self`. Asked for every process on every tick, like sameCgroup.
    virtual bool isSystemProcess(int32_t pid, uint32_t uid, uint32_t self) const {
        if (!SystemProcess::isSystemAccount(uid)) return false;  // a person's: no need for the path
        const std::optional<std::string> path = cgroup(pid);
        return SystemProcess::contains(uid, path ? std::string_view(*path) : std::string_view(), self);
    }
    // The nearest ancestor in the same cgroup that has an app identity; absent when none.
    virtual std::optional<int32_t> responsiblePid(int32_t pid) const = 0;
};

}  // namespace vt

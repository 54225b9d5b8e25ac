#pragma once
// Per-pid facts for the grouper and the agent tracker, from a table instead of a live machine.
#include <map>

#include "records/ProcessSample.h"
#include "sampler/ProcessInfoSource.h"

namespace vt::test {

struct FakeProcessInfo : ProcessInfoSource {
    int coreCount = 8;
    std::map<int32_t, std::vector<std::string>> args;
    std::map<int32_t, std::string> folders;
    std::map<int32_t, std::map<std::string, std::string>> environments;
    std::map<int32_t, std::string> cgroups;  // absent pids get `defaultCgroup`
    std::string defaultCgroup = "/user.slice/user-1000.slice/session-2.scope";
    std::map<int32_t, int32_t> responsible;
    std::map<int32_t, ProcessTies> tie;
    mutable int argumentReads = 0;
    // Reads of a pid's environment that come back empty before it shows (a process inside exec).
    mutable std::map<int32_t, int> emptyEnvironmentReads;

    int cores() const override { return coreCount; }
    std::vector<std::string> arguments(int32_t pid) const override {
        ++argumentReads;
        auto it = args.find(pid);
        return it == args.end() ? std::vector<std::string>{} : it->second;
    }
    std::optional<std::string> workingFolder(int32_t pid) const override {
        auto it = folders.find(pid);
        if (it == folders.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> environment(int32_t pid, std::string_view name) const override {
        if (auto empty = emptyEnvironmentReads.find(pid); empty != emptyEnvironmentReads.end() && empty->second > 0) {
            --empty->second;
            return std::nullopt;
        }
        auto it = environments.find(pid);
        if (it == environments.end()) return std::nullopt;
        auto value = it->second.find(std::string(name));
        if (value == it->second.end()) return std::nullopt;
        return value->second;
    }
    std::optional<std::string> cgroup(int32_t pid) const override {
        auto it = cgroups.find(pid);
        return it == cgroups.end() ? defaultCgroup : it->second;
    }
    ProcessTies ties(int32_t pid) const override {
        auto it = tie.find(pid);
        return it == tie.end() ? ProcessTies{} : it->second;
    }
    std::optional<int32_t> responsiblePid(int32_t pid) const override {
        auto it = responsible.find(pid);
        if (it == responsible.end()) return std::nullopt;
        return it->second;
    }
};

// A process of a fake list: by default a program of /usr/bin run by an ordinary user.
inline ProcessSample proc(int32_t pid, int32_t ppid, std::string name, std::string path = "", uint32_t uid = 1000) {
    ProcessSample p;
    p.pid = pid;
    p.ppid = ppid;
    p.name = std::move(name);
    p.path = path.empty() ? "/usr/bin/" + p.name : std::move(path);
    p.uid = uid;
    return p;
}

// `count` processes from pid `first` on, children of pid 1, each running `program` with `args` (told
// to `info`) since `started`.
inline std::vector<ProcessSample> running(FakeProcessInfo& info, int32_t first, int count, const std::string& program,
                                          const std::vector<std::string>& args, Date started) {
    std::vector<ProcessSample> out;
    for (int32_t pid = first; pid < first + count; ++pid) {
        out.push_back(proc(pid, 1, program));
        out.back().started = started;
        info.args[pid] = args;
    }
    return out;
}

}  // namespace vt::test

#include "sampler/SystemProcess.h"

#include <vector>

#include "sampler/ProcessInfoSource.h"

namespace vt {

namespace SystemProcess {

namespace {

// The first component of a cgroup path: "/system.slice/ssh.service" → "system.slice".
std::string_view topGroup(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return path.substr(0, path.find('/'));
}

bool containerGroup(std::string_view name, bool top) {
    // systemd's cgroup driver: docker-<id>.scope (builds too), libpod-<id>.scope, cri-containerd-<id>.scope;
    // the cgroupfs driver: /docker/<id>, /libpod_parent/libpod-<id>.
    return (name.starts_with("docker-") && name.ends_with(".scope")) || name.starts_with("libpod-") ||
           name.starts_with("cri-containerd-") || (top && name == "docker");
}

// Calls `each` with every component of a cgroup path, outermost first, until it returns true.
template <typename Each>
bool anyComponent(std::string_view cgroup, Each each) {
    bool top = true;
    while (!cgroup.empty()) {
        const size_t slash = cgroup.find('/');
        const std::string_view name = cgroup.substr(0, slash);
        if (!name.empty()) {
            if (each(name, top)) return true;
            top = false;
        }
        if (slash == std::string_view::npos) break;
        cgroup.remove_prefix(slash + 1);
    }
    return false;
}

}  // namespace

bool isSystemAccount(uint32_t uid) { return uid < 1000 || uid >= 60001; }

bool inContainer(std::string_view cgroup) { return anyComponent(cgroup, containerGroup); }

Cgroup says(std::string_view cgroup) {
    const std::string_view top = topGroup(cgroup);
    if (top == "user.slice" || inContainer(cgroup)) return Cgroup::work;
    if (top == "system.slice" || top == "init.scope") return Cgroup::system;
    return Cgroup::untold;
}

std::string_view serviceUnit(std::string_view cgroup) {
    // The outermost: a unit may make groups of its own below it (delegation), which are no units.
    std::string_view unit;
    anyComponent(cgroup, [&](std::string_view name, bool) {
        if (name.size() > 8 && name.ends_with(".service")) unit = name;
        return !unit.empty();
    });
    return unit;
}

}  // namespace SystemProcess

SystemProcesses::SystemProcesses(const std::unordered_map<int32_t, const ProcessSample*>& byPid,
                                 const ProcessInfoSource& info, uint32_t self)
    : byPid_(byPid), info_(info), self_(self) {}

bool SystemProcesses::contains(const ProcessSample& p) {
    if (!SystemProcess::isSystemAccount(p.uid)) return false;  // no look-up needed for most processes
    if (auto it = known_.find(p.pid); it != known_.end()) return it->second;
    const bool system = judge(p);
    known_.emplace(p.pid, system);
    return system;
}

bool SystemProcesses::judge(const ProcessSample& p) {
    switch (info_.cgroupSays(p.pid)) {
        case SystemProcess::Cgroup::work: return false;
        case SystemProcess::Cgroup::system: return true;  // even to a program run as root
        case SystemProcess::Cgroup::untold: break;
    }
    if (p.uid == self_) return false;
    bool system = !descendsFromPerson(p);
    if (system) {
        const ProcessTies ties = info_.ties(p.pid);
        if (ties.loginUid && person(*ties.loginUid)) {
            system = false;
        } else if (ties.session > 0 || ties.tty != 0) {
            gatherTies();
            const bool sharesSession = ties.session > 0 && sessions_.contains(ties.session);
            const bool sharesTerminal = ties.tty != 0 && ttys_.contains(ties.tty);
            system = !sharesSession && !sharesTerminal;
        }
    }
    return system;
}

bool SystemProcesses::descendsFromPerson(const ProcessSample& p) {
    // Walked up once per tick for each chain: every ancestor on the way remembers the answer.
    std::vector<int32_t> walked;
    bool found = false;
    const ProcessSample* cur = &p;
    for (int hop = 0; hop < 64; ++hop) {
        if (auto it = descends_.find(cur->pid); it != descends_.end()) {
            found = it->second;
            break;
        }
        walked.push_back(cur->pid);
        auto parent = cur->ppid >= 1 && cur->ppid != cur->pid ? byPid_.find(cur->ppid) : byPid_.end();
        if (parent == byPid_.end()) break;
        cur = parent->second;
        if (person(cur->uid)) {
            found = true;
            break;
        }
    }
    for (int32_t pid : walked) descends_.emplace(pid, found);
    return found;
}

void SystemProcesses::gatherTies() {
    if (gathered_) return;
    gathered_ = true;
    for (const auto& [pid, p] : byPid_) {
        if (!person(p->uid)) continue;
        const ProcessTies ties = info_.ties(pid);
        if (ties.session > 0) sessions_.insert(ties.session);
        if (ties.tty != 0) ttys_.insert(ties.tty);
    }
}

}  // namespace vt

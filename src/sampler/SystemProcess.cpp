#include "sampler/SystemProcess.h"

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
                                 const ProcessInfoSource& info, uint32_t self, int32_t own)
    : byPid_(byPid), info_(info), self_(self), own_(own) {}

bool SystemProcesses::contains(const ProcessSample& p) {
    // Ending init ends the machine, or the container it runs.
    if (p.pid == 1) return true;
    if (!SystemProcess::isSystemAccount(p.uid)) return false;  // no look-up needed for most processes
    return verdict(p, 0);
}

bool SystemProcesses::verdict(const ProcessSample& p, int depth) {
    if (auto it = known_.find(p.pid); it != known_.end()) return it->second;
    // The system's until judged: a parent link that loops (pids read at different moments) ends here.
    known_.emplace(p.pid, true);
    const bool system = judge(p, depth);
    known_[p.pid] = system;
    return system;
}

bool SystemProcesses::judge(const ProcessSample& p, int depth) {
    switch (info_.cgroupSays(p.pid)) {
        case SystemProcess::Cgroup::work: return false;
        case SystemProcess::Cgroup::system: return true;  // even to a program run as root
        case SystemProcess::Cgroup::untold: break;
    }
    if (p.pid == own_ || person(p.uid)) return false;
    if (parentIsPersons(p, depth)) return false;
    const ProcessTies ties = info_.ties(p.pid);
    if (ties.loginUid || ties.session > 0 || ties.tty != 0) gatherTies();
    if (ties.loginUid && (person(*ties.loginUid) || ties.loginUid == ownLogin_)) return false;
    const bool sharesSession = ties.session > 0 && sessions_.contains(ties.session);
    const bool sharesTerminal = ties.tty != 0 && ttys_.contains(ties.tty);
    return !sharesSession && !sharesTerminal;
}

bool SystemProcesses::parentIsPersons(const ProcessSample& p, int depth) {
    // Init's children are the system's daemons and whatever was orphaned: none is the person's by it.
    if (p.ppid <= 1 || p.ppid == p.pid || depth >= 64) return false;
    auto it = byPid_.find(p.ppid);
    if (it == byPid_.end()) return false;
    const ProcessSample& parent = *it->second;
    if (parent.pid == own_ || person(parent.uid)) return true;
    return !verdict(parent, depth + 1);
}

void SystemProcesses::gatherTies() {
    if (gathered_) return;
    gathered_ = true;
    for (const auto& [pid, p] : byPid_) {
        if (pid == 1 || !(person(p->uid) || pid == own_)) continue;
        const ProcessTies ties = info_.ties(pid);
        if (ties.session > 0) sessions_.insert(ties.session);
        if (ties.tty != 0) ttys_.insert(ties.tty);
        if (pid == own_) ownLogin_ = ties.loginUid;
    }
}

}  // namespace vt

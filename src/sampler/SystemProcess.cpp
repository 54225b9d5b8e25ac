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

namespace {

// The controlling terminal that tells who started a process; 0 for none. Init's own session has the
// console a container was started on, which everything init starts without a session of its own
// shares: no one's terminal.
int32_t terminal(const ProcessTies& ties) { return ties.session == 1 ? 0 : ties.tty; }

}  // namespace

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
    Known& known = known_[p.pid];
    if (known.verdict != Known::Verdict::unknown) return known.verdict == Known::Verdict::system;
    // The system's until judged: a parent link that loops (pids read at different moments) ends here.
    known.verdict = Known::Verdict::system;
    const bool system = judge(p, depth);
    known.verdict = system ? Known::Verdict::system : Known::Verdict::persons;
    return system;
}

bool SystemProcesses::judge(const ProcessSample& p, int depth) {
    switch (info_.cgroupSays(p.pid)) {
        case SystemProcess::Cgroup::work: return false;
        case SystemProcess::Cgroup::system: return true;  // even to a program run as root
        case SystemProcess::Cgroup::untold: break;
    }
    if (persons(p)) return false;
    gather();
    if (onPersonsTerminal(info_.ties(p.pid))) return false;
    if (const ProcessSample* parent = parentOf(p)) {
        if (persons(*parent)) return false;
        if (manager(*parent)) return true;
        if (depth < 64 && !verdict(*parent, depth + 1)) return false;
    }
    return !branches_.contains(branch(p));
}

bool SystemProcesses::onPersonsTerminal(const ProcessTies& ties) const {
    const int32_t tty = terminal(ties);
    if (tty == 0) return false;
    if (ttys_.contains(tty)) return true;
    // Run as root, root's terminals are the person's, all but the consoles that init set up (a getty's
    // or an X server's, where a login is told by who runs there).
    if (self_ != 0) return false;
    if (ties.session <= 0) return true;  // begun outside this pid namespace: a shell entered from outside
    auto leader = byPid_.find(ties.session);
    return leader != byPid_.end() && leader->second->ppid != 1;
}

bool SystemProcesses::manager(const ProcessSample& p, int depth) {
    Known& known = known_[p.pid];
    if (known.manager < 0) {
        known.manager = p.pid == 1;
        if (!known.manager && !persons(p) && terminal(info_.ties(p.pid)) == 0) {
            // What init started or adopted away from a terminal runs what it starts as its own. So does a
            // supervisor that such a process started (supervisord run by a container's entry script),
            // told by the jobs apart it starts; deeper down, a program that starts its children in
            // groups of their own (to end each with all it started) is just a program of its branch.
            const ProcessSample* parent = parentOf(p);
            known.manager = p.ppid == 1 ||
                            (startsJobs_.contains(p.pid) && parent && depth < 64 && manager(*parent, depth + 1));
        }
    }
    return known.manager == 1;
}

const ProcessSample* SystemProcesses::parentOf(const ProcessSample& p) const {
    if (p.ppid <= 0 || p.ppid == p.pid) return nullptr;
    auto it = byPid_.find(p.ppid);
    return it == byPid_.end() ? nullptr : it->second;
}

int32_t SystemProcesses::branch(const ProcessSample& p, int depth) {
    Known& known = known_[p.pid];
    if (known.branch == 0) {
        const ProcessSample* parent = parentOf(p);
        known.branch = !parent || depth >= 64 || manager(*parent) ? p.pid : branch(*parent, depth + 1);
    }
    return known.branch;
}

void SystemProcesses::gather() {
    if (gathered_) return;
    gathered_ = true;
    for (const auto& [pid, p] : byPid_) {
        if (pid == 1) continue;
        const ProcessTies ties = info_.ties(pid);
        const int32_t tty = terminal(ties);
        if (ties.group == pid && tty == 0) startsJobs_.insert(p->ppid);
        if (tty != 0 && persons(*p)) ttys_.insert(tty);
    }
    for (const auto& [pid, p] : byPid_)
        if (pid != 1 && persons(*p)) branches_.insert(branch(*p));
}

}  // namespace vt

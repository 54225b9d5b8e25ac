#include "sampler/SystemProcess.h"

namespace vt::SystemProcess {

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

}  // namespace

bool isSystemAccount(uint32_t uid) { return uid < 1000 || uid >= 60001; }

bool inContainer(std::string_view cgroup) {
    bool top = true;
    while (!cgroup.empty()) {
        const size_t slash = cgroup.find('/');
        const std::string_view name = cgroup.substr(0, slash);
        if (!name.empty()) {
            if (containerGroup(name, top)) return true;
            top = false;
        }
        if (slash == std::string_view::npos) break;
        cgroup.remove_prefix(slash + 1);
    }
    return false;
}

bool contains(uint32_t uid, std::string_view cgroup, uint32_t self) {
    if (!isSystemAccount(uid)) return false;
    const std::string_view top = topGroup(cgroup);
    if (top == "user.slice" || inContainer(cgroup)) return false;
    if (top == "system.slice" || top == "init.scope") return true;
    return uid != self;
}

}  // namespace vt::SystemProcess

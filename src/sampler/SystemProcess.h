#pragma once
// Which processes are part of the system rather than anyone's work. "Part of Linux" marks a row, keeps
// it from being quit and words the alert about a stuck service, so it means the system's own services:
// not whatever runs as root. A person's `sudo make` is their work; the ssh server is not.
#include <cstdint>
#include <string_view>

namespace vt::SystemProcess {

// A system account: below the first login user's id, or nobody and above.
bool isSystemAccount(uint32_t uid);

// A cgroup path (as /proc/<pid>/cgroup gives it) inside a container: Docker's scopes and folders,
// Podman's, and containerd's.
bool inContainer(std::string_view cgroup);

// Part of the system: a system account's process outside every login session and container, that is
// its services (system.slice, init.scope) and daemons. A process of a login session (user.slice: root's
// children of sudo or pkexec started from the person's shells too) or of a container is a workload, and
// so is every process of a person's account, wherever it runs (a cron job). Where the cgroup tells
// neither a session nor a service (an empty path or "/": no systemd), `self`, the user this program
// runs as, is taken for the person, so as not to mark all their work as the system's.
bool contains(uint32_t uid, std::string_view cgroup, uint32_t self);

}  // namespace vt::SystemProcess

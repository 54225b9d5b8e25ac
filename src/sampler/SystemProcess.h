#pragma once
// Which processes are part of the system rather than anyone's work. "Part of Linux" marks a row, keeps
// it from being quit and words the alert about a stuck service, so it means the system's own services:
// not whatever runs as root. A person's `sudo make` is their work; the ssh server is not.
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "records/ProcessSample.h"

namespace vt {

class ProcessInfoSource;

namespace SystemProcess {

// A system account: below the first login user's id, or nobody and above.
bool isSystemAccount(uint32_t uid);

// A cgroup path (as /proc/<pid>/cgroup gives it) inside a container: Docker's scopes and folders,
// Podman's, and containerd's.
bool inContainer(std::string_view cgroup);

// What a process's cgroup says of it: a login session (user.slice: root's children of sudo or pkexec
// started from the person's shells too) or a container is a workload; a service of the system
// (system.slice) or init (init.scope) the system's. Any other path, "/" or none (no systemd: OpenRC, a
// container's own tree) tells neither.
enum class Cgroup { work, system, untold };
Cgroup says(std::string_view cgroup);

// The service unit a cgroup path names ("/system.slice/ssh.service" → "ssh.service"); empty when it
// names none.
std::string_view serviceUnit(std::string_view cgroup);

}  // namespace SystemProcess

// Which of one tick's processes are the system's, to the program run as user `self`.
//
// Every process of a person's account (not a system account) is the person's, wherever it runs (a cron
// job too). A system account's process is what its cgroup says; where the cgroup does not tell, it is
// the person's work when it runs as `self` (the user this program runs as, root included), descends from
// a process of a person's or of `self`, shares a session or a controlling terminal with one, or its login
// uid is theirs, and the system's only otherwise: on a machine without systemd a `sudo make` from the
// person's terminal is theirs, a daemon started at boot is not.
class SystemProcesses {
public:
    // `byPid` holds every process of the tick; both it and `info` outlive this.
    SystemProcesses(const std::unordered_map<int32_t, const ProcessSample*>& byPid, const ProcessInfoSource& info,
                    uint32_t self);

    bool contains(const ProcessSample& p);

private:
    bool person(uint32_t uid) const { return uid == self_ || !SystemProcess::isSystemAccount(uid); }
    // The verdict on a system account's process, worked out anew.
    bool judge(const ProcessSample& p);
    // Whether an ancestor of `p` is a person's process; remembered per pid for the tick.
    bool descendsFromPerson(const ProcessSample& p);
    // The sessions and terminals the people's processes have, gathered when first needed.
    void gatherTies();

    const std::unordered_map<int32_t, const ProcessSample*>& byPid_;
    const ProcessInfoSource& info_;
    uint32_t self_;
    std::unordered_map<int32_t, bool> known_;       // pid → the system's, for system accounts' processes
    std::unordered_map<int32_t, bool> descends_;    // pid → descends from a person's process
    bool gathered_ = false;
    std::unordered_set<int32_t> sessions_, ttys_;  // of the people's processes
};

}  // namespace vt

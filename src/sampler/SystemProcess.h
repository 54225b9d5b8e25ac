#pragma once
// Which processes are part of the system rather than anyone's work. "Part of Linux" marks a row, keeps
// it from being quit and words the alert about a stuck service, so it means the system's own services:
// not whatever runs as root. A person's `sudo make` is their work; the ssh server is not.
#include <cstdint>
#include <optional>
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

// Which of one tick's processes are the system's, to this program run as user `self` in process `own`.
//
// Init (pid 1) is the system's, whatever it runs as. Every other process of a person's account (not a
// system account, or `self` where that is a system account other than root) is the person's, wherever
// it runs (a cron job too). A system account's process is what its cgroup says; where the cgroup does
// not tell (no systemd: OpenRC, runit, a container), it is the person's work when its parent is the
// person's (one of theirs, this program, or a system account's process that is the person's work
// itself), when it shares a session or a controlling terminal with such a process of theirs or with
// this program, or when its login uid is theirs or this program's; the system's otherwise. Init is
// never the way to the person: every daemon descends from it. So a `sudo make` from the person's
// terminal is theirs, a daemon started at boot and what it starts are not, and that holds when this
// program runs as root too: root is no person by its id alone.
class SystemProcesses {
public:
    // `byPid` holds every process of the tick; both it and `info` outlive this.
    SystemProcesses(const std::unordered_map<int32_t, const ProcessSample*>& byPid, const ProcessInfoSource& info,
                    uint32_t self, int32_t own);

    bool contains(const ProcessSample& p);

private:
    bool person(uint32_t uid) const { return !SystemProcess::isSystemAccount(uid) || (uid == self_ && self_ != 0); }
    // The verdict on a system account's process, remembered for the tick; `depth` bounds the walk up
    // its parents.
    bool verdict(const ProcessSample& p, int depth);
    bool judge(const ProcessSample& p, int depth);
    // Whether the parent of `p` is the person's.
    bool parentIsPersons(const ProcessSample& p, int depth);
    // The sessions and terminals the people's processes and this program have, gathered when first
    // needed.
    void gatherTies();

    const std::unordered_map<int32_t, const ProcessSample*>& byPid_;
    const ProcessInfoSource& info_;
    uint32_t self_;
    int32_t own_;
    std::unordered_map<int32_t, bool> known_;  // pid → the system's, for system accounts' processes
    bool gathered_ = false;
    std::unordered_set<int32_t> sessions_, ttys_;  // of the people's processes and this program
    std::optional<uint32_t> ownLogin_;              // this program's login uid
};

}  // namespace vt

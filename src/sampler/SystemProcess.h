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
struct ProcessTies;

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
// it runs (a cron job too), and so is this program. A system account's process is what its cgroup says;
// where the cgroup does not tell (no systemd: OpenRC, runit, a container), it is the person's only where
// the person started it:
// - it runs on a terminal of theirs: one that a process of theirs or this program has; to a copy run
//   as root, root being the person, any terminal but a console that init set up (a getty's, an X
//   server's): a terminal window, a tmux pane, a login over ssh, a shell entered from outside this pid
//   namespace (its session begun where this program cannot see);
// - or its parent is theirs (one of their processes, this program, or a system account's process that
//   is theirs by these rules), unless that parent is a process manager;
// - or it runs below a process that a process manager started and that one of their processes or this
//   program runs below too: the desktop session or the login their work runs in.
// A process manager is init, a process that init started or adopted away from any terminal (a daemon,
// a supervisor, a container's entry script), or one that a process manager started and that starts
// its children as jobs apart (each leading a process group of its own, off any terminal, as
// supervisors do). What a process manager starts is the system's unless it runs on a terminal of
// theirs (tmux's panes), whatever its session, its children or its login uid say: a session that init
// or a supervisor leads is no login, and a login uid survives a `sudo service … restart`.
// So a `sudo make` from the person's terminal and a root build in a root terminal are theirs, and a
// daemon started at boot, restarted by hand or run beside their program by a supervisor is not; that
// holds when this program runs as root too: root is no person by its id alone.
class SystemProcesses {
public:
    // `byPid` holds every process of the tick; both it and `info` outlive this.
    SystemProcesses(const std::unordered_map<int32_t, const ProcessSample*>& byPid, const ProcessInfoSource& info,
                    uint32_t self, int32_t own);

    bool contains(const ProcessSample& p);

private:
    bool person(uint32_t uid) const { return !SystemProcess::isSystemAccount(uid) || (uid == self_ && self_ != 0); }
    // A process the person's work is known by: one of their account's, or this program.
    bool persons(const ProcessSample& p) const { return p.pid == own_ || person(p.uid); }
    // The verdict on a system account's process, remembered for the tick; `depth` bounds the walk up
    // its parents.
    bool verdict(const ProcessSample& p, int depth);
    bool judge(const ProcessSample& p, int depth);
    bool onPersonsTerminal(const ProcessTies& ties) const;
    bool manager(const ProcessSample& p, int depth = 0);
    const ProcessSample* parentOf(const ProcessSample& p) const;
    // The pid of the process that `p`'s branch starts at: its ancestor (or itself) whose parent is a
    // process manager or out of sight.
    int32_t branch(const ProcessSample& p, int depth = 0);
    // The terminals and branches of the people's processes and this program, and which processes
    // started a child as a job apart, gathered when first needed.
    void gather();

    // What is worked out of one process in the tick.
    struct Known {
        enum class Verdict : uint8_t { unknown, system, persons } verdict = Verdict::unknown;
        int8_t manager = -1;  // whether it is a process manager; -1 until asked
        int32_t branch = 0;   // 0 until asked
    };

    const std::unordered_map<int32_t, const ProcessSample*>& byPid_;
    const ProcessInfoSource& info_;
    uint32_t self_;
    int32_t own_;
    std::unordered_map<int32_t, Known> known_;
    bool gathered_ = false;
    std::unordered_set<int32_t> ttys_;        // the terminals of the people's processes and this program
    std::unordered_set<int32_t> startsJobs_;  // processes that started a child as a job apart
    std::unordered_set<int32_t> branches_;    // where the people's processes and this program run
};

}  // namespace vt

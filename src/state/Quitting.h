#pragma once
// Who may be offered a quit and whom a confirmed quit signals. There is no running-application service
// to ask on Linux, so a polite quit is SIGTERM and a forced one SIGKILL, sent only to the person's own
// processes, never to this program's own process, and only to a pid that still names the process the
// person was shown (see QuitRequest::starts).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "records/Snapshot.h"
#include "state/QuitRequest.h"

namespace vt {

// One signal for one process, named by its pid and start.
struct ProcessSignal {
    int32_t pid = 0;
    uint64_t startTicks = 0;
    int signal = 0;
    bool operator==(const ProcessSignal&) const = default;
};

// What a confirmed quit does: the signals, in the order to send them, and the toast that reports it.
struct QuitPlan {
    std::vector<ProcessSignal> targets;
    std::string toast;
};

namespace quitting {

// False for a part of the system (the grouper's mark or a system desktop entry), an app without
// processes, or one holding `ownPid`; else whether one of its processes in `s` runs under `uid`. Never
// decided by the user id alone: as root every app runs under uid 0.
bool canQuit(const Snapshot& s, const AppUsage& app, uint32_t uid, int32_t ownPid);
// The start of every process of the target in `s`, by pid (unknown starts left out).
std::map<int32_t, uint64_t> captureStarts(const Snapshot& s, const QuitRequest::Target& target);
// App: its processes in `latest` (sample order); agent session: its tree, last found first, so children
// go before their parents. Each only when it runs under `uid`, is not `ownPid`, and its start is known
// and agrees with the one the request captured.
QuitPlan plan(const Snapshot& latest, const QuitRequest& request, bool force, uint32_t uid, int32_t ownPid);

}  // namespace quitting
}  // namespace vt

#pragma once
// Who may be offered a quit and whom a confirmed quit signals. There is no running-application service
// to ask on Linux, so a polite quit is SIGTERM and a forced one SIGKILL, sent only to the person's own
// processes, never to this program's own process, and only to a pid that still names the process the
// person was shown (see QuitRequest::starts).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/AgentCard.h"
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

// Why an app is not offered a quit, so the person is told rather than shown a grey button.
struct QuitRefusal {
    enum class Why {
        system,        // a part of the system: the grouper's mark or a system desktop entry
        leftBehind,    // taken for the system's for want of a sign of whose it is (AppUsage::leftBehind)
        noProcesses,   // none of its processes runs any more
        thisProgram,   // it holds this program's own process
        otherUser,     // every process of it runs under another user
    };
    Why why = Why::system;
    // For `otherUser`: the account's name when all the processes run under one that has a name.
    std::optional<std::string> owner;
    bool operator==(const QuitRefusal&) const = default;
};

// Whom a quit reaches in one sample: the processes it signals, each with the start that names it, in the
// order to signal them, and the processes of its target it leaves running, each with why (another
// user's, this program's own, or init, the system's). The confirmation lists the one and tells of the
// other, and a confirmed quit signals the one: what the person reads is what happens. Both point into
// the sample they were worked out from.
struct QuitReach {
    struct Ending {
        const ProcessSample* process = nullptr;
        uint64_t start = 0;
    };
    struct Left {
        const ProcessSample* process = nullptr;
        QuitRefusal::Why why = QuitRefusal::Why::system;
    };
    std::vector<Ending> ending;
    std::vector<Left> left;
};

namespace quitting {

// The login name of `uid` from the account database; nothing for an id without an account.
std::optional<std::string> accountName(uint32_t uid);
// Why `app` may not be offered a quit, or nothing when it may: refused for a part of the system (init
// among its processes too), an app without processes in `s`, or one holding `ownPid`; else it may when
// one of its processes in `s` runs under `uid`. Never decided by the user id alone: as root every app
// runs under uid 0.
std::optional<QuitRefusal> refusal(const Snapshot& s, const AppUsage& app, uint32_t uid, int32_t ownPid);
bool canQuit(const Snapshot& s, const AppUsage& app, uint32_t uid, int32_t ownPid);
// The start of every process of the target in `s`, by pid (unknown starts left out); nothing for a
// session whose pid names a process started at another time than the session's.
std::map<int32_t, uint64_t> captureStarts(const Snapshot& s, const QuitRequest::Target& target);
// The latest start of any process in `s`.
uint64_t newestStart(const Snapshot& s);
// What End… on `card` ends, from `latest`: the session of the card's process, with what Codex's server
// runs for the card's conversation (the server itself too, with the tools that mind it, where the card
// says it serves nothing else); for a conversation whose interface cannot be told, only what the server
// runs for it; nothing when none of that runs.
std::optional<AgentSession> endTarget(const AgentCard& card, const Snapshot& latest);
// Whom a quit of `request` reaches in `latest`. Only processes the person was shown: those whose (pid,
// start) the request captured and that still run, and those started since the request by such a process
// through parents that were shown or started so too (for an app, only those its row in `latest` holds).
// The same for an app and an agent session; an app's in `latest`'s order, a session's children before
// their parents. Of those, it ends each that runs under `uid` and is neither `ownPid` nor init, and
// leaves the others running; a captured init is left running too.
QuitReach reach(const Snapshot& latest, const QuitRequest& request, uint32_t uid, int32_t ownPid);
// The signals of the processes `reach` ends (SIGKILL when `force`, else SIGTERM) and the toast.
QuitPlan plan(const Snapshot& latest, const QuitRequest& request, bool force, uint32_t uid, int32_t ownPid);

}  // namespace quitting
}  // namespace vt

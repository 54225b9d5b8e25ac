#pragma once
// How the conversations Codex's background server runs are told apart. The server (`codex app-server`,
// started by the first plain `codex` and left running once that has gone) holds, for each conversation
// it has loaded, a lock named by the conversation's id and, from the first prompt on, its rollout; the
// interfaces, each connected to it by a Unix socket, hold nothing of theirs. So:
// - a conversation is the server's while the server holds its lock or its rollout;
// - an interface is the server's client when one of its sockets is connected to one of the server's;
// - each client shows one of the server's conversations, and no two clients one. Which one, only
//   evidence says: Codex's log (agents/CodexLogs.h) names the conversation the client's connection
//   started, resumed or forked last, where it tells which connection is the client's. Else the client's
//   command line and the times: a conversation it may show is one of its folder (`-C` counted) made
//   since it started (the one it opened with, or one it began anew), the one it resumes by id, or, for
//   one that resumes an earlier one without naming it, one of its folder made before it started. A
//   conversation is a client's only where every way of giving each client one it may show agrees; where
//   ways differ, the clients that may show it are told, and where none does, it is nobody's (one an
//   interface has left, or whose interface has gone);
// - the commands the server runs for a conversation name it in their environment; the MCP servers it
//   starts for one do not, and are the conversation's of their folder made last before they started;
//   one that started too close to the making of another, or long after, is nobody's;
// - a conversation runs alone on the server when the server holds no other, has no other client and runs
//   nothing that is not that conversation's: ending the conversation may then end the server too.
#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "agents/CodexLogs.h"
#include "agents/CodexRollout.h"
#include "agents/CodexTrees.h"
#include "agents/HeldFiles.h"
#include "records/AgentSession.h"

namespace vt {

// The rollouts' paths by the file each is.
using RolloutFiles = std::map<std::pair<dev_t, ino_t>, const std::string*>;

// The runners of the conversations `server` holds, from what it holds (`held`, the lock and rollout
// files among it), its clients in the sample's order and, where it can be read, Codex's log; marks each
// held rollout seen held.
CodexJoin serverRunners(const AgentSession& server, const Holdings& held, const std::vector<const AgentSession*>& clients,
                        std::map<std::string, CodexRollout>& rollouts, const RolloutFiles& files,
                        const CodexLogs* logs = nullptr);

// The time a Codex id (a version 7 UUID, "01a2840a-4fad-72c0-…") was made; absent for any other text.
std::optional<Date> madeAt(std::string_view id);

}  // namespace vt

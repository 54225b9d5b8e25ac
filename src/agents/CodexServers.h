#pragma once
// How the conversations Codex's background server runs are told apart. The server (`codex app-server`,
// started by the first plain `codex` and left running once that has gone) holds, for each conversation
// it has loaded, a lock named by the conversation's id and, from the first prompt on, its rollout; the
// interfaces, each connected to it by a Unix socket, hold nothing of theirs. So:
// - a conversation is the server's while the server holds its lock or its rollout;
// - an interface is the server's client when one of its sockets is connected to one of the server's;
// - each client shows one of the server's conversations, or none yet (its picker), and Codex lets two
//   clients show one. Which one, only Codex's own word says: its log (agents/CodexLogs.h) names the
//   conversation the client's connection started, resumed or forked last, where it tells which connection
//   is the client's. A client can move to another conversation whenever the person asks (`/resume`,
//   `/new`, the picker), so its command line and the times tell nothing of it, and a conversation left
//   over when the others are told is no client's for that: the conversations held may lack the one it
//   shows. Where the log leaves a client one of a few connections, it may show what each of them shows;
//   where the log tells nothing of it, any conversation no client's word names;
// - the commands the server runs for a conversation name it in their environment; the MCP servers it
//   starts for one do not, and Codex starts them whenever it loads a conversation and shares some among
//   all it runs, so they are a conversation's only where the server holds it alone and serves no other
//   client, and otherwise nobody's;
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
                        CodexLogs* logs = nullptr);

// The time a Codex id (a version 7 UUID, "01a2840a-4fad-72c0-…") was made; absent for any other text.
std::optional<Date> madeAt(std::string_view id);

}  // namespace vt

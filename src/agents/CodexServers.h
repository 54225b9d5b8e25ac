#pragma once
// How the conversations Codex's background server runs are told apart. The server (`codex app-server`,
// started by the first plain `codex` and left running once that has gone) holds, for each conversation
// it has loaded, a lock named by the conversation's id and, from the first prompt on, its rollout; the
// interfaces, each connected to it by a Unix socket, hold nothing of theirs. So:
// - a conversation is the server's while the server holds its lock or its rollout;
// - an interface is the server's client when one of its sockets is connected to one of the server's;
// - each interface starts a conversation as it opens (its id, a time-ordered UUID, says when it was
//   made): in the order the clients started, each opened with the first conversation of its folder made
//   since it started that none before it opened with, and shows it. One made later and found with them
//   is one a client started anew or one of an interface that has gone, and is no client's. A client
//   that opened with none (one that resumed an older conversation) shows the held rollout of its folder
//   active last that no other shows;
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

#include "agents/CodexRollout.h"
#include "agents/CodexTrees.h"
#include "agents/HeldFiles.h"
#include "records/AgentSession.h"

namespace vt {

// The rollouts' paths by the file each is.
using RolloutFiles = std::map<std::pair<dev_t, ino_t>, const std::string*>;

// The runners of the rollouts `server` holds, by path, from what it holds (`held`, the lock and rollout
// files among it) and its clients, in the sample's order; marks each held rollout seen held.
std::map<std::string, CodexRunner> serverRunners(const AgentSession& server, const Holdings& held,
                                                 const std::vector<const AgentSession*>& clients,
                                                 std::map<std::string, CodexRollout>& rollouts,
                                                 const RolloutFiles& files);

// The time a Codex id (a version 7 UUID, "01a2840a-4fad-72c0-…") was made; absent for any other text.
std::optional<Date> madeAt(std::string_view id);

}  // namespace vt

#pragma once
// Which rollout each running Codex process tree is writing. A project folder holds the rollouts of every
// run made in it, finished or not, so the folder alone cannot tell them apart. A tree's rollout is the
// one a process of the tree holds open; else the newest of its folder that began once the tree had
// started (a run writes its rollout only after it starts). Only where neither can tell, a tree whose
// start is unknown and none of whose processes shows a rollout open, does the folder decide: the
// rollout of that folder active last, within the last six hours. Each tree joins one rollout at most,
// and each rollout one tree; a tree that holds a rollout this reader does not read joins none.
#include <map>
#include <string>
#include <vector>

#include "agents/CodexRollout.h"
#include "base/Clock.h"
#include "records/AgentSession.h"

namespace vt {

// `rollouts`: the reader's, by path; `trees`: the running Codex trees, in the sample's order;
// `sessions`: Codex's sessions folder with its links resolved, where a tree's open rollout lies. The tree
// of each rollout that has one, by the rollout's path.
std::map<std::string, const AgentSession*> joinCodexTrees(const std::map<std::string, CodexRollout>& rollouts,
                                                          const std::vector<const AgentSession*>& trees,
                                                          const std::string& sessions, Date now);

}  // namespace vt

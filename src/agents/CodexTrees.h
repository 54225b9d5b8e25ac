#pragma once
// Which rollout each running Codex process tree is writing. A project folder holds the rollouts of every
// run made in it, finished or not, so the folder alone cannot tell them apart. Codex holds the rollout it
// writes open while it runs: a tree's rollout is the one a process of the tree holds open, and a tree
// whose descriptors show none has none yet (an interface before its first prompt) and joins none, since
// the folder's rollouts that no tree holds are runs that have ended. Only a tree whose descriptors cannot
// all be looked at (a process that keeps others out, one gone meanwhile) may join a rollout it is not
// seen holding, and then only one that its own kind of run wrote (the rollout's originator against the
// tree's command line) and that no tree was ever seen holding (that run has ended): the newest of its
// folder that began once the tree had started, or, for a tree whose start is unknown, the rollout of
// that folder active last, within the last six hours. Where the kinds do not tell, it joins none. Each
// tree joins one rollout at most, and each rollout one tree; a tree that holds a rollout this reader
// does not read joins none.
#include <map>
#include <string>
#include <vector>

#include "agents/CodexRollout.h"
#include "base/Clock.h"
#include "records/AgentSession.h"

namespace vt {

// `rollouts`: the reader's, by path, each marked here once a tree is seen holding it; `trees`: the running
// Codex trees, in the sample's order; `sessions`: Codex's sessions folder with its links resolved, where a
// tree's open rollout lies. The tree of each rollout that has one, by the rollout's path.
std::map<std::string, const AgentSession*> joinCodexTrees(std::map<std::string, CodexRollout>& rollouts,
                                                          const std::vector<const AgentSession*>& trees,
                                                          const std::string& sessions, Date now);

}  // namespace vt

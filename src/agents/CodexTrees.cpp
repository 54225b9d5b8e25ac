#include "agents/CodexTrees.h"

#include <algorithm>
#include <optional>
#include <set>

#include "agents/HeldFiles.h"

namespace vt {
namespace {

constexpr auto kFolderWindow = std::chrono::hours(6);
// Process starts and rollout times may each be read to the second only.
constexpr auto kStartSlack = std::chrono::seconds(2);
// Of a tree with a great many processes, those nearest its top: the agent's own.
constexpr size_t kMostLookedAt = 64;

using Rollouts = std::map<std::string, CodexRollout>;

// What `tree`'s processes hold open of the rollouts, and whether every one of them could be looked at.
struct Look {
    std::vector<HeldFile> held;
    bool seen = true;
};

Look lookAt(const AgentSession& tree, const std::string& sessions) {
    std::vector<int32_t> pids = tree.pids.empty() ? std::vector<int32_t>{tree.pid} : tree.pids;
    if (pids.size() > kMostLookedAt) pids.resize(kMostLookedAt);
    Look out;
    for (int32_t pid : pids) {
        std::optional<std::vector<HeldFile>> files = heldFiles(pid, sessions, ".jsonl");
        if (!files) out.seen = false;
        else for (HeldFile& f : *files) out.held.push_back(std::move(f));
    }
    return out;
}

Date lastOf(const CodexRollout& r) { return r.last.value_or(Date::min()); }

}  // namespace

std::map<std::string, const AgentSession*> joinCodexTrees(Rollouts& rollouts,
                                                          const std::vector<const AgentSession*>& trees,
                                                          const std::string& sessions, Date now) {
    std::map<std::string, const AgentSession*> joined;
    if (rollouts.empty() || trees.empty()) return joined;
    std::set<const AgentSession*> settled;  // trees whose rollout is told, whether this reader has it or not
    auto unclaimed = [&](const std::string& path) { return !joined.contains(path); };

    // Held open: the surest word, so it goes first and its rollouts are no other tree's. A tree seen to
    // hold none has none.
    std::map<std::pair<dev_t, ino_t>, const std::string*> byFile;
    for (const auto& [path, r] : rollouts)
        if (r.tail.file() != std::pair<dev_t, ino_t>{0, 0}) byFile[r.tail.file()] = &path;
    for (const AgentSession* tree : trees) {
        const Look look = lookAt(*tree, sessions);
        if (look.held.empty()) {
            if (look.seen) settled.insert(tree);
            continue;
        }
        settled.insert(tree);
        const std::string* best = nullptr;  // the one active last, should it hold more than one
        for (const HeldFile& f : look.held) {
            auto it = byFile.find({f.device, f.inode});
            if (it == byFile.end()) continue;
            rollouts.at(*it->second).seenHeld = true;
            if (!unclaimed(*it->second)) continue;
            if (!best || lastOf(rollouts.at(*it->second)) > lastOf(rollouts.at(*best))) best = it->second;
        }
        if (best) joined[*best] = tree;
    }

    // A rollout `tree` may be writing though it is not seen holding it.
    auto mayJoin = [&](const AgentSession& tree, const std::string& path, const CodexRollout& r) {
        return unclaimed(path) && !r.seenHeld && r.cwd == tree.folder && tree.run != CodexRun::untold &&
               r.run() == tree.run;
    };

    // Begun once the tree had started: the newest trees choose first, so that an older tree of the same
    // folder does not take a younger one's rollout.
    std::vector<const AgentSession*> started;
    for (const AgentSession* tree : trees)
        if (!settled.contains(tree) && tree->started) started.push_back(tree);
    std::stable_sort(started.begin(), started.end(),
                     [](const AgentSession* a, const AgentSession* b) { return *a->started > *b->started; });
    for (const AgentSession* tree : started) {
        settled.insert(tree);
        const std::string* best = nullptr;
        for (const auto& [path, r] : rollouts) {
            if (!mayJoin(*tree, path, r) || !r.started || *r.started < *tree->started - kStartSlack) continue;
            if (!best || *r.started > *rollouts.at(*best).started) best = &path;
        }
        if (best) joined[*best] = tree;
    }

    // Neither tells: the folder's rollout active last, while recent.
    for (const AgentSession* tree : trees) {
        if (settled.contains(tree)) continue;
        const std::string* best = nullptr;
        for (const auto& [path, r] : rollouts) {
            if (!mayJoin(*tree, path, r) || !r.last || now - *r.last >= kFolderWindow) continue;
            if (!best || *r.last > *rollouts.at(*best).last) best = &path;
        }
        if (best) joined[*best] = tree;
    }
    return joined;
}

}  // namespace vt

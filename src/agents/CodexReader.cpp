#include "agents/CodexReader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "agents/CodexFolder.h"
#include "agents/CodexTrees.h"
#include "agents/DirEntries.h"
#include "base/Files.h"
#include "base/LocalDay.h"
#include "base/PlainText.h"

namespace vt {
namespace {

constexpr Date kDistantPast = Date::min();
constexpr auto kKeepFor = std::chrono::hours(48);
constexpr auto kRecentlyWorking = std::chrono::seconds(10);
// No local day, in any time zone a changed one may name, starts earlier than this before today's.
constexpr auto kEarliestDay = std::chrono::hours(48);

// `path` with its links resolved, as the kernel names the files a process holds; as it is when that fails.
std::string resolved(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

std::string dayFolder(const std::string& root, const LocalDate& d) {
    return root + "/sessions/" + dateText(d, '/');
}

// What a rollout used today: its counts beyond what it had before the local day began. The counts are
// never below 0 (tokenCount), so no difference here leaves the 64-bit range.
void addToday(CodexReader::Result& result, const CodexRollout& r, Date startOfDay) {
    const TokenTotals before = r.before(startOfDay);
    const int64_t dIn = std::max<int64_t>(0, r.tokens.input - before.input);
    const int64_t dOut = std::max<int64_t>(0, r.tokens.output - before.output);
    const int64_t dRead = std::max<int64_t>(0, r.tokens.cacheRead - before.cacheRead);
    if (dIn > 0 || dOut > 0 || dRead > 0) {
        result.today += TokenTotals{dIn, dOut, 0, dRead};
        ++result.sessionsToday;
    }
}

// The interface's own figures, and those of the further interfaces that show the conversation too.
void fromInterface(AgentCard& c, const AgentSession& tree, const std::vector<const AgentSession*>& also = {}) {
    c.pid = tree.pid;
    c.processCount = tree.processCount;
    c.cpu = tree.cpu;
    c.memory = tree.memory;
    for (const AgentSession* other : also) {
        c.alsoShownBy.push_back(other->pid);
        c.processCount += other->processCount;
        c.cpu += other->cpu;
        c.memory += other->memory;
    }
}

// What the server runs for the conversation (and the server with the tools that mind it, where it runs
// nothing else), added to the card's figures: End… ends it.
void fromServer(AgentCard& c, const CodexRunner& runner) {
    const AgentSession* server = runner.server;
    if (!server) return;
    c.server = server->pid;
    for (const CodexWork* w : runner.work) {
        // Where no interface is told to show it, only what names it is its own: the server's MCP servers
        // go with the server where it ends.
        if (!runner.tree && !w->conversation) continue;
        c.serverWork.push_back(w->pid);
        c.processCount += w->processCount;
        c.cpu += w->cpu;
        c.memory += w->memory;
    }
    c.endsServer = runner.serverAlone;
    if (c.endsServer) {
        c.processCount += server->processCount + static_cast<int64_t>(server->outside.size());
        c.cpu += server->cpu;
        c.memory += server->memory;
    }
    for (const AgentSession* maybe : runner.maybe) c.maybeShownBy.push_back(maybe->pid);
}

// Whether the server runs a command for the conversation: its environment names it.
bool runsCommand(const CodexRunner& runner) {
    return std::any_of(runner.work.begin(), runner.work.end(), [](const CodexWork* w) { return w->conversation.has_value(); });
}

// `runner`: who runs it, when it runs.
AgentCard rolloutCard(const CodexRollout& r, const CodexRunner* runner, Date now) {
    AgentCard c;
    c.id = r.id;
    c.tool = "Codex";
    c.folder = r.cwd;
    // A conversation that no interface shows any more (whose interface has gone, or moved on to another)
    // is live only while something runs for it: a turn under way, a command.
    c.live = runner != nullptr && (!runner->server || runner->tree || !runner->maybe.empty() || r.turnOpen ||
                                   runsCommand(*runner));
    if (c.live) {
        const AgentSession* tree = runner->tree;
        // A turn under way is work, though the model may be thinking or a command waiting for minutes.
        c.working = (tree && tree->working) || r.turnOpen || (r.last && now - *r.last < kRecentlyWorking);
        if (tree) fromInterface(c, *tree, runner->also);
        fromServer(c, *runner);
    }
    if (r.model) c.model = shownName(*r.model);
    c.version = r.version;
    c.started = r.started;
    c.lastActivity = r.last;
    c.tokens = r.tokens;
    c.prompts = r.prompts;
    c.replies = r.replies;
    c.toolCalls = r.toolCalls;
    if (r.contextWindow && *r.contextWindow > 0 && r.lastInput)
        c.contextPercent = std::min(100.0, double(*r.lastInput) / double(*r.contextWindow) * 100.0);
    c.contextSize = r.contextWindow;
    return c;
}

// A conversation the server holds before its first prompt, where an interface shows or may show it.
AgentCard unwrittenCard(const UnwrittenConversation& u) {
    AgentCard c;
    c.id = u.id;
    c.tool = "Codex";
    c.live = true;
    c.started = u.made;
    const CodexRunner& runner = u.runner;
    if (runner.tree) {
        c.folder = runner.tree->folder;
        fromInterface(c, *runner.tree, runner.also);
    } else {
        // The folder of the interfaces that may show it, where they share one.
        c.folder = runner.maybe.front()->folder;
        for (const AgentSession* maybe : runner.maybe)
            if (maybe->folder != c.folder) c.folder.reset();
    }
    fromServer(c, runner);
    return c;
}

// A running Codex without a rollout of its own yet.
AgentCard processCard(const AgentSession& s) {
    AgentCard c;
    c.id = "codex-" + std::to_string(s.pid);
    c.tool = "Codex";
    c.folder = s.folder;
    c.started = s.started;
    c.working = s.working;
    c.live = true;
    fromInterface(c, s);
    return c;
}

}  // namespace

CodexReader::CodexReader(std::string root) : root_(std::move(root)), logs_(root_), config_(root_) {}
CodexReader::CodexReader() : CodexReader(codexFolder()) {}

bool CodexReader::installed() const { return exists(root_); }

CodexReader::Result CodexReader::refresh(const std::vector<AgentSession>& processes, Date now) {
    const Date startOfDay = startOfLocalDay(now);
    readRollouts(now);

    std::vector<const AgentSession*> codex, trees;
    for (const AgentSession& s : processes) {
        if (s.tool != "Codex") continue;
        codex.push_back(&s);
        if (s.run != CodexRun::server) trees.push_back(&s);
    }

    CodexFolders folders;
    if (!codex.empty()) folders = {resolved(root_ + "/sessions"), resolved(root_ + "/thread-writer-locks")};
    CodexLogs* logs = followLog(processes, now) ? &logs_ : nullptr;
    // Rollouts held open outside the day folders read (an earlier conversation resumed) are read while
    // they are held.
    for (const std::string& path : heldElsewhere_) {
        auto it = rollouts_.find(path);
        if (it == rollouts_.end()) it = rollouts_.emplace(path, CodexRollout(path.substr(path.rfind('/') + 1))).first;
        it->second.read(path, now);
    }
    CodexJoin joined = joinCodexTrees(rollouts_, codex, folders, now, logs);
    if (!joined.unread.empty()) {
        // Found held just now: read at once and joined again, so that its card is its own from the start.
        for (const std::string& path : joined.unread) heldElsewhere_.insert(path);
        for (const std::string& path : joined.unread) {
            auto it = rollouts_.emplace(path, CodexRollout(path.substr(path.rfind('/') + 1))).first;
            it->second.read(path, now);
        }
        joined = joinCodexTrees(rollouts_, codex, folders, now, logs);
    }
    // Let go once nobody holds it.
    std::erase_if(heldElsewhere_, [&](const std::string& path) { return !joined.rollouts.contains(path); });
    // The model an interface's conversation will ask before it has asked: what the interface's command line
    // or Codex's settings say.
    auto modelOf = [&](const AgentSession* interface) -> std::optional<std::string> {
        if (!interface || interface->run != CodexRun::interactive) return std::nullopt;
        return config_.model(interface->launch.value_or(CodexLaunch{}));
    };
    auto configured = [&](AgentCard& c, const AgentSession* interface) {
        if (c.model) return;
        if (auto m = modelOf(interface)) c.model = shownName(*m);
    };
    Result result;
    for (auto& [path, r] : rollouts_) {
        if (r.plan && (!result.plan || r.plan->updated > result.plan->updated)) result.plan = r.plan;
        r.settle(startOfDay - kEarliestDay);
        addToday(result, r, startOfDay);
        auto join = joined.rollouts.find(path);
        const CodexRunner* runner = join == joined.rollouts.end() ? nullptr : &join->second;
        if (!runner && r.last.value_or(kDistantPast) < startOfDay) continue;
        result.cards.push_back(rolloutCard(r, runner, now));
        configured(result.cards.back(), runner ? runner->tree : nullptr);
    }
    for (const UnwrittenConversation& u : joined.unwritten) {
        if (!u.runner.tree && u.runner.maybe.empty()) continue;  // nobody shows it: one left behind
        result.cards.push_back(unwrittenCard(u));
        configured(result.cards.back(), u.runner.tree);
        // Where which interface shows it is not told: the model they would all ask, where they agree.
        if (!u.runner.tree) {
            std::optional<std::string> m = modelOf(u.runner.maybe.front());
            for (const AgentSession* maybe : u.runner.maybe)
                if (modelOf(maybe) != m) m.reset();
            if (m) result.cards.back().model = shownName(*m);
        }
    }
    for (const AgentSession* s : trees) {
        // An interface that may show one of the cards has none of its own: which one it is, is not told.
        bool carried = std::any_of(result.cards.begin(), result.cards.end(), [&](const AgentCard& c) {
            auto holds = [&](const std::vector<int32_t>& pids) { return std::find(pids.begin(), pids.end(), s->pid) != pids.end(); };
            return (c.pid && *c.pid == s->pid) || holds(c.alsoShownBy) || holds(c.maybeShownBy);
        });
        if (carried) continue;
        result.cards.push_back(processCard(*s));
        configured(result.cards.back(), s);
    }

    std::erase_if(rollouts_, [&](const auto& entry) {
        const auto& r = entry.second;
        return r.last && now - *r.last >= kKeepFor && !heldElsewhere_.contains(entry.first);
    });
    sortLiveFirst(result.cards);
    return result;
}

bool CodexReader::followLog(const std::vector<AgentSession>& processes, Date now) {
    // Codex's log tells which interface shows which of a server's conversations: read from the start
    // of the oldest Codex running.
    bool server = false;
    Date oldest = now;
    for (const AgentSession& s : processes) {
        if (s.tool != "Codex") continue;
        server = server || s.run == CodexRun::server;
        oldest = std::min(oldest, s.started.value_or(now));
    }
    if (!server) return false;
    logs_.read(oldest);
    logs_.forgetEnded();
    return true;
}

void CodexReader::readRollouts(Date now) {
    // Codex names the folder by its own date when a session starts: after the zone moved west, or under
    // a zone of Codex's own, today's files may lie in the folder of tomorrow's date here.
    for (int back = -1; back <= 1; ++back) {
        const std::string folder = dayFolder(root_, localDate(daysBefore(now, back)));
        std::vector<std::string> names = listDir(folder);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (pathExtension(name) != "jsonl") continue;
            const std::string path = folder + "/" + name;
            auto it = rollouts_.find(path);
            if (it == rollouts_.end()) it = rollouts_.emplace(path, CodexRollout(name)).first;
            it->second.read(path, now);
        }
    }
}

}  // namespace vt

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

// `runner`: who runs it, when it runs.
AgentCard rolloutCard(const CodexRollout& r, const CodexRunner* runner, Date now) {
    AgentCard c;
    c.id = r.id;
    c.tool = "Codex";
    c.folder = r.cwd;
    c.live = runner != nullptr;
    if (runner) {
        const AgentSession* tree = runner->tree;
        // A turn under way is work, though the model may be thinking or a command waiting for minutes.
        c.working = (tree && tree->working) || r.turnOpen || (r.last && now - *r.last < kRecentlyWorking);
        if (tree) {
            c.pid = tree->pid;
            c.processCount = tree->processCount;
            c.cpu = tree->cpu;
            c.memory = tree->memory;
        }
        if (const AgentSession* server = runner->server) {
            c.server = server->pid;
            for (const CodexWork* w : runner->work) {
                c.serverWork.push_back(w->pid);
                c.processCount += w->processCount;
                c.cpu += w->cpu;
                c.memory += w->memory;
            }
            c.endsServer = runner->serverAlone;
            if (c.endsServer) {
                c.processCount += server->processCount;
                c.cpu += server->cpu;
                c.memory += server->memory;
            }
        }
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

// A running Codex without a rollout of its own yet.
AgentCard processCard(const AgentSession& s) {
    AgentCard c;
    c.id = "codex-" + std::to_string(s.pid);
    c.tool = "Codex";
    c.folder = s.folder;
    c.pid = s.pid;
    c.started = s.started;
    c.working = s.working;
    c.live = true;
    c.processCount = s.processCount;
    c.cpu = s.cpu;
    c.memory = s.memory;
    return c;
}

}  // namespace

CodexReader::CodexReader(std::string root) : root_(std::move(root)) {}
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
    const std::map<std::string, CodexRunner> joined = joinCodexTrees(rollouts_, codex, folders, now);
    Result result;
    for (auto& [path, r] : rollouts_) {
        if (r.plan && (!result.plan || r.plan->updated > result.plan->updated)) result.plan = r.plan;
        r.settle(startOfDay - kEarliestDay);
        addToday(result, r, startOfDay);
        auto join = joined.find(path);
        const CodexRunner* runner = join == joined.end() ? nullptr : &join->second;
        if (!runner && r.last.value_or(kDistantPast) < startOfDay) continue;
        result.cards.push_back(rolloutCard(r, runner, now));
    }
    for (const AgentSession* s : trees) {
        bool carried = std::any_of(result.cards.begin(), result.cards.end(),
                                   [&](const AgentCard& c) { return c.pid && *c.pid == s->pid; });
        if (!carried) result.cards.push_back(processCard(*s));
    }

    std::erase_if(rollouts_, [&](const auto& entry) {
        const auto& r = entry.second;
        return r.last && now - *r.last >= kKeepFor;
    });
    sortLiveFirst(result.cards);
    return result;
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

#include "agents/CodexReader.h"

#include <algorithm>

#include "agents/CodexFolder.h"
#include "agents/DirEntries.h"
#include "base/Files.h"
#include "base/LocalDay.h"

namespace vt {
namespace {

constexpr Date kDistantPast = Date::min();
constexpr auto kMatchWindow = std::chrono::hours(6);
constexpr auto kKeepFor = std::chrono::hours(48);
constexpr auto kRecentlyWorking = std::chrono::seconds(10);

std::string dayFolder(const std::string& root, const LocalDate& d) {
    return root + "/sessions/" + dateText(d, '/');
}

}  // namespace

CodexReader::CodexReader(std::string root) : root_(std::move(root)) {}
CodexReader::CodexReader() : CodexReader(codexFolder()) {}

bool CodexReader::installed() const { return exists(root_); }

CodexReader::Result CodexReader::refresh(const std::vector<AgentSession>& processes, Date now) {
    const Date startOfDay = startOfLocalDay(now);
    // A new local day: what the held rollouts counted so far was all before its midnight, so none of it
    // is today's. (Lines read later that are stamped before the midnight still move beforeToday.)
    if (const std::string key = dayKey(now); key != dayKey_) {
        if (!dayKey_.empty())
            for (auto& [path, r] : rollouts_) r.beforeToday = r.tokens;
        dayKey_ = key;
    }
    for (int back = 0; back <= 1; ++back) {
        const std::string folder = dayFolder(root_, localDate(daysBefore(now, back)));
        std::vector<std::string> names = listDir(folder);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (pathExtension(name) != "jsonl") continue;
            const std::string path = folder + "/" + name;
            auto it = rollouts_.find(path);
            if (it == rollouts_.end()) it = rollouts_.emplace(path, CodexRollout(name)).first;
            it->second.read(path, startOfDay, now);
        }
    }

    std::vector<const AgentSession*> trees;
    for (const AgentSession& s : processes)
        if (s.tool == "Codex") trees.push_back(&s);

    Result result;
    for (const auto& [path, r] : rollouts_) {
        if (r.plan && (!result.plan || r.plan->updated > result.plan->updated)) result.plan = r.plan;

        const int64_t dIn = std::max<int64_t>(0, r.tokens.input - r.beforeToday.input);
        const int64_t dOut = std::max<int64_t>(0, r.tokens.output - r.beforeToday.output);
        const int64_t dRead = std::max<int64_t>(0, r.tokens.cacheRead - r.beforeToday.cacheRead);
        if (dIn + dOut + dRead > 0) {
            result.today += TokenTotals{dIn, dOut, 0, dRead};
            ++result.sessionsToday;
        }

        const Date last = r.last.value_or(kDistantPast);
        const AgentSession* match = nullptr;
        if (r.last && now - last < kMatchWindow) {
            for (const AgentSession* s : trees) {
                if (s->folder == r.cwd) {
                    match = s;
                    break;
                }
            }
        }
        if (!match && last < startOfDay) continue;

        AgentCard c;
        c.id = r.id;
        c.tool = "Codex";
        c.folder = r.cwd;
        c.live = match != nullptr;
        if (match) {
            c.pid = match->pid;
            c.working = match->working || (r.last && now - last < kRecentlyWorking);
            c.processCount = match->processCount;
            c.cpu = match->cpu;
            c.memory = match->memory;
        }
        c.model = r.model;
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
        result.cards.push_back(std::move(c));
    }

    for (const AgentSession* s : trees) {
        bool carried = std::any_of(result.cards.begin(), result.cards.end(),
                                   [&](const AgentCard& c) { return c.pid && *c.pid == s->pid; });
        if (carried) continue;
        AgentCard c;
        c.id = "codex-" + std::to_string(s->pid);
        c.tool = "Codex";
        c.folder = s->folder;
        c.pid = s->pid;
        c.started = s->started;
        c.working = s->working;
        c.live = true;
        c.processCount = s->processCount;
        c.cpu = s->cpu;
        c.memory = s->memory;
        result.cards.push_back(std::move(c));
    }

    std::erase_if(rollouts_, [&](const auto& entry) {
        const auto& r = entry.second;
        return r.last && now - *r.last >= kKeepFor;
    });

    std::stable_sort(result.cards.begin(), result.cards.end(), [](const AgentCard& a, const AgentCard& b) {
        if (a.live != b.live) return a.live;
        return a.lastActivity.value_or(kDistantPast) > b.lastActivity.value_or(kDistantPast);
    });
    return result;
}

}  // namespace vt

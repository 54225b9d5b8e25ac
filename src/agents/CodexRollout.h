#pragma once
// What the Codex reader gathers from one rollout file (sessions/YYYY/MM/DD/rollout-*.jsonl): the
// session's id, folder, version, originator and model, its first and last activity, prompts, replies and
// tool calls, Codex's running token totals with the readings they went through, the context window and
// the latest plan-limit reading. Lines are folded in once each, as the tail hands them on.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "agents/Tail.h"
#include "base/Clock.h"
#include "records/AgentSession.h"
#include "records/PlanUsage.h"
#include "records/TokenTotals.h"

namespace vt {

struct CodexRollout {
    Tail tail;
    std::string id;  // the file name until a session_meta line names the session
    std::optional<std::string> cwd;
    std::optional<std::string> version;
    // Which Codex program wrote it ("codex_exec", "codex-tui", …), as its opening record names it.
    std::optional<std::string> originator;
    std::optional<std::string> model;
    std::optional<Date> started;  // earliest timestamp
    std::optional<Date> last;     // latest timestamp
    TokenTotals tokens;           // Codex's running totals: input without its cached part, cacheRead = cached
    int64_t reasoning = 0;
    // Each timestamped reading of the totals, in the order read, but for the oldest, which `settled`
    // stands for: what was used before a day's start is looked up here, so a time zone changed while
    // the rollout is held moves the day without any line being read again.
    struct Reading {
        Date at;
        TokenTotals tokens;
    };
    std::vector<Reading> readings;
    TokenTotals settled;  // `tokens` as of the last reading taken out of `readings`
    std::optional<int64_t> contextWindow;
    std::optional<int64_t> lastInput;  // input of the latest model request, cached part included
    int64_t prompts = 0;
    int64_t replies = 0;
    int64_t toolCalls = 0;
    std::optional<PlanUsage> plan;
    std::set<std::string> promptItems;  // ids of the user-message items counted as prompts
    // Whether a turn has begun and not yet ended (or been cut short): the model is at work on a prompt.
    bool turnOpen = false;
    // Whether a running Codex (a tree or its server) was ever seen holding it open. Codex lets its
    // rollout go only when the run ends (or moves on to a new one), so once nothing holds it the run
    // that wrote it has ended.
    bool seenHeld = false;

    explicit CodexRollout(std::string fileName) : id(std::move(fileName)) {}

    // The kind of run that wrote it, by its originator: untold for one this reader does not know.
    CodexRun run() const;

    // Reads the lines appended to `path` since the last call and folds them in; `now` stamps a plan
    // reading whose line has no timestamp.
    void read(const std::string& path, Date now);
    void fold(std::string_view line, Date now);
    // `tokens` as of the latest reading read that is stamped before `startOfDay` (none: all zero).
    TokenTotals before(Date startOfDay) const;
    // Takes the readings stamped before `cutoff` at the front out of `readings`, into `settled`: no day
    // asked about later starts before it.
    void settle(Date cutoff);
};

}  // namespace vt

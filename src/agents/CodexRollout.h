#pragma once
// What the Codex reader gathers from one rollout file (sessions/YYYY/MM/DD/rollout-*.jsonl): the
// session's id, folder, version and model, its first and last activity, prompts, replies and tool calls,
// Codex's running token totals with the part from before the local day, the context window and the latest
// plan-limit reading. Lines are folded in once each, as the tail hands them on.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "agents/Tail.h"
#include "base/Clock.h"
#include "records/PlanUsage.h"
#include "records/TokenTotals.h"

namespace vt {

struct CodexRollout {
    Tail tail;
    std::string id;  // the file name until a session_meta line names the session
    std::optional<std::string> cwd;
    std::optional<std::string> version;
    std::optional<std::string> model;
    std::optional<Date> started;  // earliest timestamp
    std::optional<Date> last;     // latest timestamp
    TokenTotals tokens;           // Codex's running totals: input without its cached part, cacheRead = cached
    int64_t reasoning = 0;
    TokenTotals beforeToday;      // `tokens` as of the latest reading stamped before the local day
    std::optional<int64_t> contextWindow;
    std::optional<int64_t> lastInput;  // input of the latest model request, cached part included
    int64_t prompts = 0;
    int64_t replies = 0;
    int64_t toolCalls = 0;
    std::optional<PlanUsage> plan;
    std::set<std::string> promptItems;  // ids of the user-message items counted as prompts

    explicit CodexRollout(std::string fileName) : id(std::move(fileName)) {}

    // Reads the lines appended to `path` since the last call and folds them in; `now` stamps a plan
    // reading whose line has no timestamp.
    void read(const std::string& path, Date startOfDay, Date now);
    void fold(std::string_view line, Date startOfDay, Date now);
};

}  // namespace vt

#pragma once
// Claude Code's half of the agents state, read from its folder (~/.claude, or $CLAUDE_CONFIG_DIR): one
// card per running session and per other session that used tokens today, today's tokens with their
// breakdowns by model and by project, and the number of sessions that used tokens today.
//
// Claude Code keeps a live-session file per running process (sessions/*.json) and one append-only
// transcript per session (projects/<project>/<session id>.jsonl, its subagents' under
// <session id>/subagents/). The reader follows the transcripts incrementally, so a refresh reads only
// what was appended since the last one. Used only on the agents monitor's queue.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "agents/ClaudeTranscript.h"
#include "base/Clock.h"
#include "records/AgentCard.h"
#include "records/AgentSession.h"
#include "records/StatusRecord.h"
#include "records/TokenTotals.h"

namespace vt {

class ClaudeReader {
public:
    // One live-session file: a running Claude Code process and its session.
    struct LiveFile {
        int32_t pid = 0;
        std::string sessionId;
        std::optional<std::string> cwd;
        std::optional<std::string> name;
        std::optional<std::string> status;  // "busy" while it works
        std::optional<Date> started;
        std::optional<std::string> version;
        bool operator==(const LiveFile&) const = default;
    };

    struct Result {
        std::vector<AgentCard> cards;                            // live first, then latest activity first
        TokenTotals today;
        std::vector<std::pair<std::string, int64_t>> byModel;    // today's fresh tokens, largest first
        std::vector<std::pair<std::string, int64_t>> byProject;  // today's fresh tokens, largest first
        int64_t sessionsToday = 0;
    };

    // `home`: Claude Code's folder (claudeFolder() by default).
    explicit ClaudeReader(std::string home);
    ClaudeReader();

    const std::string& home() const { return home_; }
    bool installed() const;

    // The live-session files whose pid is still held by the Claude Code that wrote them (one that started
    // no later than the session and the file, and runs Claude Code), or by a process of another user that
    // cannot be looked at.
    std::vector<LiveFile> liveFiles() const;
    // Reads what was appended to today's and the live sessions' transcripts and builds the cards and totals.
    Result refresh(const std::vector<LiveFile>& live, const std::map<std::string, StatusRecord>& status,
                   const std::vector<AgentSession>& processes, Date now);

    // Held sessions (for tests and the benchmark).
    const std::map<std::string, ClaudeTranscript>& transcripts() const { return transcripts_; }

private:
    // The steps of a refresh: the local day's start, the transcripts, the cards, today's totals.
    void startDay(Date startOfDay);
    void readTranscripts(const std::set<std::string>& liveIds, Date startOfDay);
    std::vector<AgentCard> cards(const std::vector<LiveFile>& live, const std::set<std::string>& liveIds,
                                 const std::map<std::string, StatusRecord>& status,
                                 const std::vector<AgentSession>& processes, Date startOfDay) const;
    void addTodayTotals(Result& result) const;
    AgentCard card(const std::string& sessionId) const;
    ClaudeTranscript& transcript(const std::string& sessionId);

    std::string home_;
    std::map<std::string, ClaudeTranscript> transcripts_;  // by session id
};

}  // namespace vt

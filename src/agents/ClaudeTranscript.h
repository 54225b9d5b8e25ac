#pragma once
// What the Claude Code reader gathers about one session from its transcript
// (<projects>/<project folder>/<session id>.jsonl) and its subagents' transcripts
// (<session id>/subagents/*.jsonl): counts, token usage by message id, today's usage by model, and the
// session's folder, branch, version and model. Lines are folded in once each, as the tails hand them on.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "agents/Tail.h"
#include "base/Clock.h"
#include "records/TokenTotals.h"

namespace vt {

struct ClaudeTranscript {
    // The usage counted for one assistant message. Claude Code writes a message as several lines while it
    // streams, and the output count grows to its final value on the last one: the message counts once,
    // with the largest usage any of its lines carried.
    //
    // The same id can turn up in a subagent's transcript and in the main one. It is a reply of the session
    // (and names the session's model) when its largest usage was written in the main transcript, so the
    // answer does not depend on which file is read first; on equal usage the main transcript has it.
    struct Counted {
        TokenTotals usage;
        int64_t at = kNoTime;   // when its first line with a usage was written (Unix seconds)
        int32_t modelKey = -1;  // index into modelKeys of its breakdown name
        int32_t replyModel = -1;  // index into replyModels of the model its main line named; -1 for none
        int64_t largestMain = kUnmet, largestSub = kUnmet;  // largest usage total met in each kind of file
        int64_t replyOrder = 0;   // when it became a reply of the main transcript; 0 while it is none
    };
    static constexpr int64_t kNoTime = INT64_MIN;  // a line without a timestamp: of no day
    static constexpr int64_t kUnmet = -2;    // no line of the message in that kind of file yet
    static constexpr int64_t kNoUsage = -1;  // lines without a usage

    std::map<std::string, Tail> tails;  // by file path: the main transcript and each subagent transcript
    std::unordered_map<std::string, Counted> seen;  // assistant message ids, main and subagent files together
    TokenTotals tokens;                             // every counted message so far
    TokenTotals todayTokens;                        // the part stamped at or after the start of the local day
    std::map<std::string, int64_t> todayByModel;    // today's fresh tokens per model display name
    int64_t prompts = 0;                            // main transcript only
    int64_t replies = 0;                            // distinct assistant messages, main transcript only
    int64_t toolCalls = 0;                          // main and subagent transcripts
    std::optional<std::string> model;               // model id of the latest counted main message
    std::optional<std::string> gitBranch;
    std::optional<std::string> cwd;
    std::optional<std::string> version;
    std::optional<Date> first;  // earliest timestamp of the main transcript
    std::optional<Date> last;   // latest timestamp of any of the session's files
    std::set<std::string> subagentFiles;  // file names of the subagent transcripts read

    // Reads the lines appended to `path` since the last call and folds them in.
    void read(const std::string& path, bool sub, Date startOfDay);
    // Folds one transcript line; `sub` for a subagent transcript.
    void fold(std::string_view line, bool sub, Date startOfDay);
    // Today's counters for the local day that starts at `startOfDay`: counted again from the messages
    // already read when that is another day than before. A new date starts them afresh; a changed time
    // zone moves the day's start, and the messages already read that fall into the new day count again.
    void startDay(Date startOfDay);

private:
    int32_t modelKeyFor(std::string_view modelId, bool isText);
    // Counts or uncounts `c` as a reply after a line of it was folded; `modelValue` is that line's model.
    void settleReply(Counted& c, std::string_view modelValue);
    // `model` again from the latest counted reply that names one, after the reply that set it was uncounted.
    void latestReplyModel();

    std::vector<std::string> modelKeys;                      // breakdown names met so far
    std::vector<std::pair<std::string, int32_t>> modelIds;  // model id (or "" for none) → key index
    std::vector<std::string> replyModels;                    // model ids that replies named
    int64_t dayStart = kNoTime;  // start of the local day today's counters are for (Unix seconds)
    int64_t replyCount = 0;  // replies counted so far, for their order
    int64_t modelOrder = 0;  // replyOrder of the reply that `model` comes from
    std::string scratch;
};

}  // namespace vt

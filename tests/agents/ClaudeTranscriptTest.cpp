#include "agents/ClaudeTranscript.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vt {
namespace {

// 2025-03-10 00:00 UTC.
const Date kDay = dateFromUnix(1741564800);

// An assistant line of message `id`; `output` is its usage's output count, none for a line without usage.
std::string replyLine(const char* id, const char* model, std::optional<int> output) {
    std::string usage = output ? R"(,"usage":{"input_tokens":1,"output_tokens":)" + std::to_string(*output) + "}" : "";
    return std::string(R"({"type":"assistant","message":{"id":")") + id + R"(","model":")" + model + "\"" + usage +
           R"(},"timestamp":"2025-03-10T12:00:00.000Z"})";
}

TEST(ClaudeTranscript, AMessageInBothKindsOfFileIsAReplyWhereItsLargestUsageWasWritten) {
    struct Line {
        bool sub;
        std::optional<int> output;
    };
    struct Case {
        const char* what;
        std::vector<Line> lines;  // msg_X in the order the files were read
        bool reply;               // msg_X is a reply of the session and names its model
    } cases[] = {
        {"subagent first, main equal", {{true, 50}, {false, 50}}, true},
        {"main first, subagent equal", {{false, 50}, {true, 50}}, true},
        {"subagent first, main without usage", {{true, 50}, {false, std::nullopt}}, false},
        {"main without usage first, subagent", {{false, std::nullopt}, {true, 50}}, false},
        {"subagent first, main smaller", {{true, 50}, {false, 10}}, false},
        {"main streams past the subagent", {{false, 10}, {true, 50}, {false, 60}}, true},
        {"subagent only", {{true, 50}}, false},
        {"main only", {{false, 50}}, true},
    };
    for (const auto& c : cases) {
        ClaudeTranscript t;
        // An earlier reply of the session names its model until msg_X takes over.
        t.fold(replyLine("msg_P", "claude-sonnet-4-5", 5), false, kDay);
        for (const Line& l : c.lines)
            t.fold(replyLine("msg_X", l.sub ? "claude-haiku-4-5" : "claude-opus-4-1", l.output), l.sub, kDay);
        EXPECT_EQ(t.replies, c.reply ? 2 : 1) << c.what;
        EXPECT_EQ(t.model, c.reply ? "claude-opus-4-1" : "claude-sonnet-4-5") << c.what;
    }
}

}  // namespace
}  // namespace vt

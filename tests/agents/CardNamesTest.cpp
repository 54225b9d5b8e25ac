// The names on the agents' cards come from other programs' files; each is shown on one line, so a control
// character in one (a line feed, a tab, a terminal escape) becomes a space.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <unistd.h>

#include "AgentHome.h"
#include "agents/ClaudeReader.h"
#include "agents/CodexReader.h"
#include "support/StandInClaude.h"

namespace vt {
namespace {

bool hasControl(const std::optional<std::string>& text) {
    return text && std::any_of(text->begin(), text->end(), [](char c) {
               const auto u = static_cast<unsigned char>(c);
               return u < 0x20 || u == 0x7f;
           });
}

TEST(CardNames, ControlCharactersBecomeSpaces) {
    struct Case {
        const char* liveName;     // JSON text of the live file's name
        const char* recordName;   // the status record's session name; nullptr for none
        const char* recordModel;  // the status record's model display name; nullptr for none
        const char* wantName;
        const char* wantModel;  // nullptr: the transcript's, checked only for control characters
    } cases[] = {
        {R"("cart\nwork\u001b[2J")", nullptr, nullptr, "cart work", nullptr},
        {R"("cart work")", "fix\tthe\r\nbug\u0085", "Opus\u0007 4.1", "fix the  bug ", "Opus  4.1"},
    };
    test::StandInClaude claude;
    for (const auto& c : cases) {
        test::AgentHome home;
        std::ofstream(home.claude() + "/sessions/1.json")
            << R"({"pid":)" << claude.pid() << R"(,"sessionId":"sess-n","cwd":"/home/user/shop","name":)" << c.liveName
            << "}";
        test::appendTo(
            home.claude() + "/projects/-home-user-shop/sess-n.jsonl",
            R"({"type":"assistant","message":{"id":"m1","model":"claude-opus-4-1\n\u001b[31m","usage":{"output_tokens":1}},"timestamp":"2025-03-10T12:00:00.000Z"})"
            "\n");
        std::map<std::string, StatusRecord> status;
        if (c.recordName || c.recordModel) {
            StatusRecord& r = status["sess-n"];
            r.sessionId = "sess-n";
            if (c.recordName) r.sessionName = c.recordName;
            if (c.recordModel) r.model = c.recordModel;
        }
        ClaudeReader reader;
        auto result = reader.refresh(reader.liveFiles(), status, {}, test::fixtureNow());
        ASSERT_FALSE(result.cards.empty()) << c.liveName;
        const AgentCard& card = result.cards.front();
        ASSERT_EQ(card.id, "sess-n");
        EXPECT_EQ(card.name, c.wantName) << c.liveName;
        if (c.wantModel) {
            EXPECT_EQ(card.model, c.wantModel) << c.liveName;
        }
        EXPECT_FALSE(hasControl(card.model)) << *card.model;
    }

    // Codex's model, from its rollout.
    test::AgentHome home;
    test::appendTo(
        home.codex() + "/sessions/2025/03/10/rollout-2025-03-10T11-00-00-019eeeee-0000-7000-8000-000000000000.jsonl",
        R"({"timestamp":"2025-03-10T11:00:00.000Z","type":"session_meta","payload":{"id":"019eeeee-0000-7000-8000-000000000000"}})"
        "\n"
        R"({"timestamp":"2025-03-10T11:00:01.000Z","type":"turn_context","payload":{"model":"gpt-5\ncodex\u009b"}})"
        "\n");
    auto cards = CodexReader().refresh({}, test::fixtureNow()).cards;
    auto codex = std::find_if(cards.begin(), cards.end(),
                              [](const AgentCard& card) { return card.id == "019eeeee-0000-7000-8000-000000000000"; });
    ASSERT_NE(codex, cards.end());
    EXPECT_EQ(codex->model, "gpt-5 codex");  // a CSI with nothing after it is dropped whole
}

}  // namespace
}  // namespace vt

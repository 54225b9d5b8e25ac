/*
 * Pins the arithmetic, texts and equality of the agent records on values built inside each test.
 * Token sums are pushed to the 64-bit edge, and folder texts are derived from the HOME set for
 * that one test. An untouched snapshot has to read as empty and unconnected.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "records/AgentCard.h"
#include "records/AgentsSnapshot.h"
#include "records/TokenTotals.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

TEST(TokenTotals, FreshLeavesCacheReadsOut) {
    TokenTotals t{10, 20, 30, 1000};
    // 10 + 20 + 30; the fourth count, 1000, enters only the total.
    EXPECT_EQ(t.fresh(), 60);
    EXPECT_EQ(t.total(), 1060);
    const TokenTotals more{1, 2, 3, 4}, sum{11, 22, 33, 1004};
    EXPECT_EQ(t + more, sum);
    const TokenTotals zeros{0, 0, 0, 0};
    EXPECT_EQ(TokenTotals(), zeros);
}

TEST(TokenTotals, SumsStopAtTheEdgeOfTheRange) {
    TokenTotals big{INT64_MAX, 1, 0, 0};
    EXPECT_EQ(big.fresh(), INT64_MAX);
    // Wrapping would turn two full counts into a negative number, so the sum stays at INT64_MAX.
    EXPECT_EQ((big + big).input, INT64_MAX);
}

TEST(AgentCard, FolderTexts) {
    test::ScopedEnv home("HOME", "/home/dana");
    struct Case {
        std::optional<std::string> folder;
        std::string shortFolder, project;
    } cases[] = {
        {std::nullopt, "", "Unknown folder"},
        {"/home/dana", "~", "dana"},
        {"/home/dana/src/app", "~/src/app", "app"},
        {"/home/dana/src/app/", "~/src/app/", "app"},
        {"/srv/build", "/srv/build", "build"},
        {"/", "/", "/"},
    };
    for (const auto& c : cases) {
        AgentCard card;
        card.folder = c.folder;
        // A trailing slash survives in the short text but not in the project name; the root, with
        // no last part to take, stays "/".
        EXPECT_EQ(card.shortFolder(), c.shortFolder) << c.folder.value_or("(none)");
        EXPECT_EQ(card.project(), c.project) << c.folder.value_or("(none)");
    }
}

TEST(AgentCard, EqualityComparesEveryField) {
    AgentCard a;
    a.id = "s1";
    AgentCard b = a;
    EXPECT_EQ(a, b);
    b.cpu = 0.5;
    EXPECT_NE(a, b);
    b = a;
    b.contextPercent = NAN;
    // b was copied from a again, so NAN alone decides here: it never equals itself.
    a.contextPercent = NAN;
    EXPECT_NE(a, b);
}

TEST(AgentsSnapshot, EmptySnapshot) {
    AgentsSnapshot s;
    EXPECT_TRUE(s.claude.empty());
    EXPECT_FALSE(s.claudePlan);
    EXPECT_EQ(s.statusLine, StatusLineBridge::State::notConnected());
    EXPECT_EQ(s.updated, Date{});
    // The command text counts in the comparison, not just the kind.
    EXPECT_NE(StatusLineBridge::State::otherCommand("a"), StatusLineBridge::State::otherCommand("b"));
    EXPECT_EQ(StatusLineBridge::stateKindFromString("otherCommand"), StatusLineBridge::State::Kind::otherCommand);
}

}  // namespace
}  // namespace vt

// The real Codex on terminals of its own in a temporary home (CodexLive.h): `codex resume --last` of a
// conversation still open in another window, beside a window of another folder. Codex lets two windows
// show one conversation: its card names both, End… ends both with what the conversation runs, and the other
// folder's window keeps its own card. A copy started once Codex had let go of the log's rows of the two
// windows cannot tell what they show: the card of the conversation no window's word names says that they
// may, End… on it ends only its command, and the other folder's card, which the log still tells, stays its
// window's. What runs before and after each End… is compared.
#include "CodexLive.h"

namespace vt {
namespace {

using namespace codexlive;

using CodexSharedLive = CodexRuns;

TEST_F(CodexSharedLive, AConversationResumedWhileOpenIsOneCardOfBothWindows) {
    CodexHome home;
    ASSERT_TRUE(home.made()) << "the model on the loopback did not start";
    const std::string other = home.home + "/other";
    std::filesystem::create_directories(other);
    std::ofstream(home.root + "/config.toml", std::ios::app) << "[projects.\"" << other << "\"]\ntrust_level = \"trusted\"\n";
    Watcher following(home);  // the copy that reads the log all along
    Interfaces interfaces(home.home);
    Sight s;

    // A window in the project begins a conversation.
    test::TerminalProcess& a = interfaces.open({kCodex}, home.project, home.env());
    std::string shared;
    ASSERT_TRUE(prompt(a, "hello", following, s, [&](const Sight& s) {
        const AgentCard* c = s.withPid(a.pid());
        if (c) shared = c->id;
        return c && c->prompts == 1 && c->replies >= 1;
    })) << s.told();

    // A second terminal resumes the folder's last conversation, the one still open in the first.
    test::TerminalProcess& b = interfaces.open({kCodex, "resume", "--last"}, home.project, home.env());
    ASSERT_TRUE(following.until(s, [&](const Sight& s) {
        const AgentCard* c = s.withId(shared);
        return c && c->pid == a.pid() && c->alsoShownBy == std::vector<int32_t>{b.pid()};
    })) << s.told() << shown(b.screen());
    EXPECT_EQ(s.cards.size(), 1u) << "no card of its own for the second window: " << s.told();
    // Where a later copy will find the log begun: the rows of both windows' connections go.
    const int64_t read = newestRow(home);

    // The conversation runs a command that outlasts the test.
    ASSERT_TRUE(prompt(a, "run: sleep 600", following, s, [&](const Sight& s) {
        const AgentCard* c = s.withId(shared);
        return c && c->prompts == 2 && commandOf(s, home, shared) != 0;
    })) << s.told();

    // A window of another folder, with a command of its own.
    test::TerminalProcess& c = interfaces.open({kCodex}, other, home.env());
    std::string own;
    ASSERT_TRUE(prompt(c, "run: sleep 601", following, s, [&](const Sight& s) {
        for (const AgentCard& card : s.elsewhere)
            if (card.pid == c.pid()) own = card.id;
        return !own.empty() && commandOf(s, home, own) != 0;
    })) << s.told();
    {
        const AgentCard* card = s.withId(shared);
        ASSERT_NE(card, nullptr) << s.told();
        EXPECT_EQ(card->pid, a.pid()) << s.told();
        EXPECT_EQ(card->alsoShownBy, std::vector<int32_t>{b.pid()}) << s.told();
        for (const AgentCard& x : s.cards) EXPECT_TRUE(x.maybeShownBy.empty()) << s.told();
        for (const AgentCard& x : s.elsewhere) EXPECT_TRUE(x.maybeShownBy.empty()) << s.told();
    }

    // A copy started once Codex has let go of the log's rows of the first two windows.
    following.look();
    ASSERT_TRUE(letGo(home, read));
    Watcher late(home);
    const AgentCard* elsewhere = nullptr;
    ASSERT_TRUE(late.until(s, [&](const Sight& s) {
        elsewhere = nullptr;
        for (const AgentCard& card : s.elsewhere)
            if (card.id == own) elsewhere = &card;
        return s.withId(shared) && elsewhere && commandOf(s, home, shared) && commandOf(s, home, own);
    })) << s.told();
    {
        const AgentCard& card = *s.withId(shared);
        EXPECT_EQ(card.pid, std::nullopt) << s.told();
        std::vector<int32_t> maybe = card.maybeShownBy;
        std::sort(maybe.begin(), maybe.end());
        EXPECT_EQ(maybe, (std::vector<int32_t>{std::min(a.pid(), b.pid()), std::max(a.pid(), b.pid())})) << s.told();
        EXPECT_EQ(elsewhere->pid, c.pid()) << "the doubt stays with the windows it concerns: " << s.told();
        EXPECT_TRUE(elsewhere->maybeShownBy.empty()) << s.told();
    }
    const pid_t sharedCommand = commandOf(s, home, shared), ownCommand = commandOf(s, home, own);
    endAndCompare(*s.withId(shared), s, home, {a.pid(), b.pid(), c.pid()});
    EXPECT_TRUE(test::waitFor([&] { return gone(sharedCommand); }));
    for (pid_t p : {a.pid(), b.pid(), c.pid(), ownCommand}) EXPECT_FALSE(gone(p)) << p;

    // In the copy that followed the log, End… on the shared card ends both its windows and nothing of the
    // other folder's.
    ASSERT_TRUE(following.until(s, [&](const Sight& s) {
        const AgentCard* card = s.withId(shared);
        return card && card->pid == a.pid() && card->alsoShownBy == std::vector<int32_t>{b.pid()};
    })) << s.told();
    const std::vector<pid_t> ending = s.endingPids(*s.withId(shared));
    for (pid_t p : {a.pid(), b.pid()})
        EXPECT_NE(std::find(ending.begin(), ending.end(), p), ending.end()) << p << " " << s.told();
    endAndCompare(*s.withId(shared), s, home, {a.pid(), b.pid(), c.pid()});
    for (pid_t p : {a.pid(), b.pid()}) EXPECT_TRUE(test::waitFor([&] { return gone(p); })) << p;
    EXPECT_FALSE(gone(c.pid()));
    EXPECT_FALSE(gone(ownCommand));
}

}  // namespace
}  // namespace vt

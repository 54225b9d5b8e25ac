// The real Codex on terminals of its own in a temporary home (CodexLive.h): the older of two windows of
// one folder moves to an earlier conversation with Codex's own `/resume`, and the newer's terminal is
// closed while its command runs. Only Codex's log ties a window to the conversation it shows. A copy that
// followed the log from the start tells each conversation's window; a copy started once Codex had let go
// of the log's rows of both windows tells none: each card names the window that may show it, and End… on
// it ends only the command that names its conversation. What runs before and after each End… is compared.
#include "CodexLive.h"

namespace vt {
namespace {

using namespace codexlive;

using CodexSwitchLive = CodexRuns;

TEST_F(CodexSwitchLive, AWindowThatResumedIsToldOnlyByCodexsLog) {
    CodexHome home;
    home.unloadAfter = 600;  // a conversation whose window has closed stays while the test looks at it
    ASSERT_TRUE(home.made()) << "the model on the loopback did not start";
    Watcher following(home);  // the copy that reads the log all along
    const std::string earlier = earlierConversation(home, following);
    ASSERT_FALSE(earlier.empty());
    ASSERT_TRUE(test::waitFor([&] {
        const Sight s = following.look();
        return std::none_of(s.sample->processes.begin(), s.sample->processes.end(),
                            [&](const ProcessSample& p) { return exeOf(p.pid).starts_with(home.home + "/"); });
    })) << "Codex of the earlier conversation runs on";

    // Two windows in the project, the second opened once the first is up; each opens on a conversation of
    // its own, and the first then moves to the earlier one with `/resume` (the folder's only one with a
    // prompt, so the first the picker offers).
    Interfaces interfaces(home.home);
    test::TerminalProcess& a = interfaces.open({kCodex}, home.project, home.env());
    Sight s;
    // Up once the log tells the conversation it opened on (till then its card is the window's own).
    ASSERT_TRUE(following.until(s, [&](const Sight& s) {
        const AgentCard* c = s.withPid(a.pid());
        return c && c->id != "codex-" + std::to_string(a.pid());
    })) << s.told();
    test::TerminalProcess& b = interfaces.open({kCodex}, home.project, home.env());
    ASSERT_TRUE(test::waitFor([&] { return b.shows(kReady) && home.locks() == 2; })) << shown(b.screen());
    ASSERT_TRUE(a.typeAnswered("/resume", test::patience)) << shown(a.screen());
    ASSERT_TRUE(test::waitFor([&] {
        a.type("\r");
        return test::waitFor(2, [&] { return a.shows("Resume a previous session"); });
    })) << shown(a.screen());
    ASSERT_TRUE(test::waitFor([&] {
        a.type("\r");
        return test::waitFor(2, [&] {
            s = following.look();
            const AgentCard* c = s.withId(earlier);
            return c && c->pid == a.pid();
        });
    })) << s.told() << shown(a.screen());

    // Each runs a command that outlasts the test.
    std::string own;
    ASSERT_TRUE(prompt(a, "run: sleep 600", following, s, [&](const Sight& s) {
        const AgentCard* c = s.withId(earlier);
        return c && c->pid == a.pid() && c->prompts == 2 && commandOf(s, home, earlier) != 0;
    })) << s.told();
    ASSERT_TRUE(prompt(b, "run: sleep 601", following, s, [&](const Sight& s) {
        const AgentCard* c = s.withPid(b.pid());
        if (c) own = c->id;
        return c && c->id != earlier && c->prompts == 1 && commandOf(s, home, c->id) != 0;
    })) << s.told();
    for (const AgentCard& c : s.cards) EXPECT_TRUE(c.maybeShownBy.empty()) << s.told();
    const pid_t aCodex = childOf(*s.sample, a.pid());

    // The newer's terminal is closed while its command runs: its conversation has no window now, and the
    // older, which the log tells shows the earlier one, is not taken for its.
    b.hangUp();
    ASSERT_TRUE(following.until(s, [&](const Sight& s) {
        const AgentCard* left = s.withId(own);
        const AgentCard* resumed = s.withId(earlier);
        return gone(b.pid()) && left && left->live && !left->pid && left->maybeShownBy.empty() && resumed &&
               resumed->pid == a.pid();
    })) << s.told();
    {
        // Its End… would end its command alone.
        const std::vector<pid_t> ending = s.endingPids(*s.withId(own));
        EXPECT_NE(std::find(ending.begin(), ending.end(), commandOf(s, home, own)), ending.end());
        EXPECT_EQ(std::find(ending.begin(), ending.end(), a.pid()), ending.end());
        EXPECT_EQ(std::find(ending.begin(), ending.end(), aCodex), ending.end());
    }

    // A copy started once Codex has let go of the log's rows of both windows (what the first copy has
    // read stays with it).
    const int64_t read = newestRow(home);
    following.look();
    ASSERT_TRUE(letGo(home, read));
    Watcher late(home);
    ASSERT_TRUE(late.until(s, [&](const Sight& s) {
        const AgentCard* resumed = s.withId(earlier);
        const AgentCard* left = s.withId(own);
        return resumed && left && commandOf(s, home, earlier) && commandOf(s, home, own);
    })) << s.told();
    for (const AgentCard& c : s.cards) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.pid, std::nullopt) << s.told();
        EXPECT_EQ(c.maybeShownBy, std::vector<int32_t>{a.pid()}) << s.told();
        // End… on it ends only the command that names its conversation, never the window.
        const std::vector<pid_t> ending = s.endingPids(c);
        EXPECT_EQ(std::count(ending.begin(), ending.end(), a.pid()) + std::count(ending.begin(), ending.end(), aCodex), 0);
    }
    Sight following1 = following.look();
    ASSERT_NE(following1.withId(earlier), nullptr);
    EXPECT_EQ(following1.withId(earlier)->pid, a.pid()) << "the copy that read the log keeps what it read";

    // End… on the closed window's conversation in the late copy: its command ends, the window and the
    // other conversation's command run on.
    const pid_t aCommand = commandOf(s, home, earlier), bCommand = commandOf(s, home, own);
    endAndCompare(*s.withId(own), s, home, {a.pid()});
    EXPECT_TRUE(test::waitFor([&] { return gone(bCommand); }));
    EXPECT_FALSE(gone(aCommand));
    EXPECT_FALSE(gone(a.pid()));

    // End… on the resumed conversation in the late copy: its command ends, its window runs on.
    ASSERT_TRUE(late.until(s, [&](const Sight& s) { return s.withId(earlier) && commandOf(s, home, earlier); }));
    endAndCompare(*s.withId(earlier), s, home, {a.pid()});
    EXPECT_TRUE(test::waitFor([&] { return gone(aCommand); }));
    EXPECT_FALSE(gone(a.pid()));

    // End… on it in the copy that followed the log ends its window.
    ASSERT_TRUE(following.until(s, [&](const Sight& s) {
        const AgentCard* c = s.withId(earlier);
        return c && c->pid == a.pid();
    })) << s.told();
    endAndCompare(*s.withId(earlier), s, home, {a.pid()});
    EXPECT_TRUE(test::waitFor([&] { return gone(a.pid()); }));
}

// The two windows of a folder switch seconds apart: the older begins a new conversation with `/new` while
// the newer moves to an earlier one with `/resume`; then a third terminal forks the folder's last
// conversation (`codex fork --last`). Each card is its own window's, as the log tells, none is in doubt,
// and End… on each ends its window and command and nothing of the others.
TEST_F(CodexSwitchLive, TwoWindowsSwitchSecondsApartAndAThirdForks) {
    CodexHome home;
    ASSERT_TRUE(home.made()) << "the model on the loopback did not start";
    Watcher watcher(home);
    const std::string earlier = earlierConversation(home, watcher);
    ASSERT_FALSE(earlier.empty());
    ASSERT_TRUE(test::waitFor([&] {
        const Sight s = watcher.look();
        return std::none_of(s.sample->processes.begin(), s.sample->processes.end(),
                            [&](const ProcessSample& p) { return exeOf(p.pid).starts_with(home.home + "/"); });
    })) << "Codex of the earlier conversation runs on";

    Interfaces interfaces(home.home);
    test::TerminalProcess& a = interfaces.open({kCodex}, home.project, home.env());
    Sight s;
    ASSERT_TRUE(watcher.until(s, [&](const Sight& s) {
        const AgentCard* c = s.withPid(a.pid());
        return c && c->id != "codex-" + std::to_string(a.pid());
    })) << s.told();
    test::TerminalProcess& b = interfaces.open({kCodex}, home.project, home.env());
    ASSERT_TRUE(test::waitFor([&] { return a.shows(kReady) && b.shows(kReady) && home.locks() == 2; }))
        << shown(b.screen());

    // Typed one right after the other.
    ASSERT_TRUE(a.typeAnswered("/new", test::patience)) << shown(a.screen());
    ASSERT_TRUE(b.typeAnswered("/resume", test::patience)) << shown(b.screen());
    ASSERT_TRUE(test::waitFor([&] {
        a.type("\r");
        b.type("\r");
        return test::waitFor(2, [&] { return home.locks() == 3 && b.shows("Resume a previous session"); });
    })) << shown(a.screen()) << shown(b.screen());
    ASSERT_TRUE(test::waitFor([&] {
        b.type("\r");
        return test::waitFor(2, [&] {
            s = watcher.look();
            const AgentCard* c = s.withId(earlier);
            return c && c->pid == b.pid();
        });
    })) << s.told() << shown(b.screen());

    std::string aNew;
    ASSERT_TRUE(prompt(a, "run: sleep 600", watcher, s, [&](const Sight& s) {
        const AgentCard* c = s.withPid(a.pid());
        if (c) aNew = c->id;
        return c && c->id != earlier && c->prompts == 1 && commandOf(s, home, c->id) != 0;
    })) << s.told();
    ASSERT_TRUE(prompt(b, "run: sleep 601", watcher, s, [&](const Sight& s) {
        const AgentCard* c = s.withId(earlier);
        return c && c->pid == b.pid() && c->prompts == 2 && commandOf(s, home, earlier) != 0;
    })) << s.told();

    // A third terminal forks the folder's last conversation: a new one, which is its.
    test::TerminalProcess& f = interfaces.open({kCodex, "fork", "--last"}, home.project, home.env());
    std::string forked;
    ASSERT_TRUE(prompt(f, "run: sleep 602", watcher, s, [&](const Sight& s) {
        const AgentCard* c = s.withPid(f.pid());
        if (c) forked = c->id;
        return c && c->id != earlier && c->id != aNew && commandOf(s, home, c->id) != 0;
    })) << s.told() << shown(f.screen());
    ASSERT_TRUE(watcher.until(s, [&](const Sight& s) {
        const AgentCard* x = s.withId(aNew);
        const AgentCard* y = s.withId(earlier);
        const AgentCard* z = s.withId(forked);
        return x && y && z && x->pid == a.pid() && y->pid == b.pid() && z->pid == f.pid();
    })) << s.told();
    for (const AgentCard& c : s.cards) {
        EXPECT_TRUE(c.maybeShownBy.empty()) << s.told();
        EXPECT_TRUE(c.alsoShownBy.empty()) << s.told();
    }

    const std::vector<pid_t> windows{a.pid(), b.pid(), f.pid()};
    for (const std::string& id : {forked, earlier, aNew}) {
        ASSERT_TRUE(watcher.until(s, [&](const Sight& s) { return s.withId(id) && s.withId(id)->pid; })) << s.told();
        const pid_t window = *s.withId(id)->pid, command = commandOf(s, home, id);
        endAndCompare(*s.withId(id), s, home, windows);
        EXPECT_TRUE(test::waitFor([&] { return gone(window) && gone(command); })) << id;
    }
}

}  // namespace
}  // namespace vt

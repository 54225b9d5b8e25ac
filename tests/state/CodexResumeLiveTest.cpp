// The real Codex on terminals of its own in a temporary home (CodexLive.h), where its background server's
// conversations are not the ones its interfaces made as they opened: an interface that resumes an earlier
// conversation (the folder's last, or one named by id) beside a fresh one in the same folder, in either
// order; the older of two interfaces beginning a new conversation; an interface started in another
// folder for this one; two interfaces opened at the same moment, which nothing tells apart. Each card is
// its own interface's where that is told, and End… on it ends what it lists and nothing else (what runs
// before and after is compared), the server with the tool that minds it once it serves nothing else.
#include "CodexLive.h"

namespace vt {
namespace {

using namespace codexlive;

using CodexResumeLive = CodexRuns;

TEST_F(CodexResumeLive, AResumedConversationIsItsResumersBesideAFreshOne) {
    for (bool resumedFirst : {true, false})
        for (bool byId : {false, true}) {
            SCOPED_TRACE(std::string(byId ? "resumed by id" : "resumed with --last") +
                         (resumedFirst ? ", before the fresh one" : ", after the fresh one"));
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
            const std::set<std::string> earlierLocks = home.lockFiles();

            Interfaces interfaces(home.home);
            const std::vector<std::string> resume =
                byId ? std::vector<std::string>{kCodex, "resume", earlier} : std::vector<std::string>{kCodex, "resume", "--last"};
            const test::TerminalProcess* resumer = nullptr;
            const test::TerminalProcess* fresh = nullptr;
            for (int turn = 0; turn < 2; ++turn) {
                // The second opens once the first is up, as a person opens a second terminal; only the fresh
                // one makes a conversation. Up is connected: an interface shows its prompt before it has
                // connected to the server, and two that connect in the same moment are told apart by
                // nothing (the last test here), so the second waits until Codex's log tells the first's
                // conversation. Till then the first's card is the window's own, and Codex writes its log
                // some seconds after the rows' times.
                if ((turn == 0) == resumedFirst) resumer = &interfaces.open(resume, home.project, home.env());
                else fresh = &interfaces.open({kCodex}, home.project, home.env());
                const test::TerminalProcess& opened = turn == 0 ? *(resumedFirst ? resumer : fresh) : *(resumedFirst ? fresh : resumer);
                auto madeOne = [&] {
                    for (const std::string& lock : home.lockFiles())
                        if (!earlierLocks.count(lock)) return true;
                    return false;
                };
                ASSERT_TRUE(test::waitFor([&] { return opened.shows(kReady) && madeOne() == (fresh != nullptr); }))
                    << shown(opened.screen());
                Sight up;
                if (turn == 0) {
                    ASSERT_TRUE(watcher.until(up, [&](const Sight& s) {
                        const AgentCard* c = s.withPid(opened.pid());
                        return c && c->id != "codex-" + std::to_string(opened.pid());
                    })) << "the first interface is told by nothing: " << up.told();
                }
            }

            // Each runs a command that outlasts the test.
            Sight s;
            std::string made;
            ASSERT_TRUE(prompt(*resumer, "run: sleep 600", watcher, s, [&](const Sight& s) {
                const AgentCard* c = s.withPid(resumer->pid());
                return c && c->id == earlier && c->prompts == 2 && commandOf(s, home, earlier) != 0;
            })) << s.told();
            ASSERT_TRUE(prompt(*fresh, "run: sleep 601", watcher, s, [&](const Sight& s) {
                const AgentCard* c = s.withPid(fresh->pid());
                if (c) made = c->id;
                return c && c->id != earlier && c->prompts == 1 && commandOf(s, home, c->id) != 0;
            })) << s.told();
            ASSERT_TRUE(watcher.until(s, [&](const Sight& s) {
                const AgentCard* r = s.withPid(resumer->pid());
                const AgentCard* f = s.withPid(fresh->pid());
                return r && f && r->id == earlier && f->id == made && r->working && f->working;
            })) << s.told();
            EXPECT_EQ(s.cards.size(), 2u) << s.told();

            // Each card's End… reaches its own interface and command, never the other's.
            const AgentCard& r = *s.withPid(resumer->pid());
            const AgentCard& f = *s.withPid(fresh->pid());
            const std::vector<pid_t> rEnds = s.endingPids(r), fEnds = s.endingPids(f);
            const pid_t rCommand = commandOf(s, home, earlier), fCommand = commandOf(s, home, made);
            auto holds = [](const std::vector<pid_t>& pids, pid_t p) { return std::find(pids.begin(), pids.end(), p) != pids.end(); };
            EXPECT_TRUE(holds(rEnds, resumer->pid()) && holds(rEnds, rCommand) && !holds(rEnds, fresh->pid()) &&
                        !holds(rEnds, fCommand))
                << s.told();
            EXPECT_TRUE(holds(fEnds, fresh->pid()) && holds(fEnds, fCommand) && !holds(fEnds, resumer->pid()) &&
                        !holds(fEnds, rCommand))
                << s.told();
            const pid_t server = s.server(home.home)->pid;
            const std::vector<pid_t> minders = s.server(home.home)->outside;
            EXPECT_EQ(minders.size(), 1u) << "the tool that minds the server";
            endAndCompare(r, s, home, {resumer->pid(), fresh->pid()});
            EXPECT_FALSE(test::signalled(server));

            // Once the server has let the resumed conversation go, the fresh one is all it runs: End… on
            // its card ends the server and the tool that minds it too.
            ASSERT_TRUE(watcher.until(s, [&](const Sight& s) {
                const AgentCard* c = s.withPid(fresh->pid());
                return c && c->endsServer;
            })) << s.told();
            const std::vector<pid_t> lastEnds = s.endingPids(*s.withPid(fresh->pid()));
            EXPECT_TRUE(holds(lastEnds, server));
            for (pid_t m : minders) EXPECT_TRUE(holds(lastEnds, m)) << "the tool that minds the server, " << m;
            endAndCompare(*s.withPid(fresh->pid()), s, home, {resumer->pid(), fresh->pid()});
        }
}

// The older of two interfaces of one folder begins a new conversation: its card is that one's, the
// conversation it left is an earlier session once nothing runs for it, and the other interface keeps
// its own.
using CodexMovesLive = InAHome;

TEST_F(CodexMovesLive, TheOlderOfTwoBeginsANewConversation) {

    const test::TerminalProcess& a = interfaces.open({kCodex}, home.project, home.env());
    std::string left;
    ASSERT_TRUE(prompt(a, "hello", watcher, s, [&](const Sight& s) {
        const AgentCard* c = s.withPid(a.pid());
        if (c) left = c->id;
        return c && c->prompts == 1 && c->replies >= 1;
    })) << s.told();
    const test::TerminalProcess& b = interfaces.open({kCodex}, home.project, home.env());
    ASSERT_TRUE(test::waitFor([&] { return b.shows(kReady) && home.locks() == 2; }));

    // /new in the older: a third conversation, which is its.
    ASSERT_TRUE(test::waitFor([&] { return a.shows(kReady); }));
    ASSERT_TRUE(a.typeAnswered("/new", test::patience)) << shown(a.screen());
    ASSERT_TRUE(test::waitFor([&] {
        a.type("\r");
        return test::waitFor(2, [&] { return home.locks() == 3; });
    })) << shown(a.screen());
    std::string aNew, bOwn;
    ASSERT_TRUE(prompt(a, "run: sleep 600", watcher, s, [&](const Sight& s) {
        const AgentCard* c = s.withPid(a.pid());
        if (c) aNew = c->id;
        return c && c->id != left && c->prompts == 1 && commandOf(s, home, c->id) != 0;
    })) << s.told();
    ASSERT_TRUE(prompt(b, "run: sleep 601", watcher, s, [&](const Sight& s) {
        const AgentCard* c = s.withPid(b.pid());
        if (c) bOwn = c->id;
        return c && c->id != aNew && c->id != left && c->prompts == 1 && commandOf(s, home, c->id) != 0;
    })) << s.told();
    ASSERT_TRUE(watcher.until(s, [&](const Sight& s) {
        const AgentCard* first = s.withId(left);
        return s.withPid(a.pid()) && s.withPid(a.pid())->id == aNew && s.withPid(b.pid()) &&
               s.withPid(b.pid())->id == bOwn && first && !first->live;
    })) << s.told();
    for (const AgentCard& c : s.cards) EXPECT_TRUE(c.maybeShownBy.empty()) << s.told();

    endAndCompare(*s.withPid(a.pid()), s, home, {a.pid(), b.pid()});
    ASSERT_TRUE(watcher.until(s, [&](const Sight& s) { return s.withPid(b.pid()) && s.withPid(b.pid())->id == bOwn; }));
    EXPECT_NE(commandOf(s, home, bOwn), 0) << "the other conversation's command runs on";
}

// An interface started in another folder for this one (`-C`): its card is in this folder, with its
// conversation's command, and End… ends them.
TEST_F(CodexMovesLive, AnInterfaceStartedElsewhereForThisFolder) {

    const test::TerminalProcess& t = interfaces.open({kCodex, "-C", "project", "-m", "gpt-5-test"}, home.home, home.env());
    ASSERT_TRUE(watcher.until(s, [&](const Sight& s) { return s.withPid(t.pid()) != nullptr; })) << s.told();
    EXPECT_EQ(s.withPid(t.pid())->model, "gpt-5-test") << "the model its command line names";
    std::string id;
    ASSERT_TRUE(prompt(t, "run: sleep 600", watcher, s, [&](const Sight& s) {
        const AgentCard* c = s.withPid(t.pid());
        if (c) id = c->id;
        return c && c->prompts == 1 && commandOf(s, home, c->id) != 0;
    })) << s.told();
    EXPECT_EQ(s.cards.size(), 1u) << s.told();
    const std::vector<pid_t> ends = s.endingPids(*s.withPid(t.pid()));
    EXPECT_NE(std::find(ends.begin(), ends.end(), commandOf(s, home, id)), ends.end());
    endAndCompare(*s.withPid(t.pid()), s, home, {t.pid()});
}

// Two interfaces opened in one folder at the same moment: neither the log nor the times tell which shows
// which conversation, and the cards say so. End… on either ends that conversation's command and no
// interface.
TEST_F(CodexMovesLive, TwoOpenedAtOnceAreNotToldApart) {
    const test::TerminalProcess& a = interfaces.open({kCodex}, home.project, home.env());
    const test::TerminalProcess& b = interfaces.open({kCodex}, home.project, home.env());
    auto bothMaybe = [&](const AgentCard& c) {
        return !c.pid && std::set<int32_t>(c.maybeShownBy.begin(), c.maybeShownBy.end()) == std::set<int32_t>{a.pid(), b.pid()};
    };
    ASSERT_TRUE(watcher.until(s, [&](const Sight& s) {
        return s.cards.size() == 2 && bothMaybe(s.cards[0]) && bothMaybe(s.cards[1]);
    })) << s.told();
    for (const AgentCard& c : s.cards) EXPECT_EQ(c.model, kModel) << "the model both would ask";

    std::map<pid_t, std::string> ran;  // each interface's conversation, by the command it runs
    for (const test::TerminalProcess* t : {&a, &b})
        ASSERT_TRUE(prompt(*t, "run: sleep 600", watcher, s, [&](const Sight& s) {
            size_t running = 0;
            for (const AgentCard& c : s.cards) running += commandOf(s, home, c.id) != 0;
            return running == (t == &a ? 1u : 2u);
        })) << s.told();
    ASSERT_TRUE(watcher.until(s, [&](const Sight& s) {
        return s.cards.size() == 2 && bothMaybe(s.cards[0]) && bothMaybe(s.cards[1]) && s.cards[0].working &&
               s.cards[1].working;
    })) << s.told();
    for (const AgentCard& c : s.cards) {
        const std::optional<AgentSession> target = quitting::endTarget(c, *s.sample);
        ASSERT_TRUE(target);
        EXPECT_TRUE(target->interfacesStay);
        EXPECT_EQ(s.endingPids(c), std::vector<pid_t>{commandOf(s, home, c.id)}) << c.id;
    }
    endAndCompare(s.cards[0], s, home, {a.pid(), b.pid()});
}

}  // namespace
}  // namespace vt

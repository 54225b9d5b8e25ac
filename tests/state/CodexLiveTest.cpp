// The real Codex on terminals of its own in a temporary home (CodexLive.h): both ways it runs a
// conversation, in its background server (plain `codex`) and in the interface itself (`codex` with a
// setting of its own). Each conversation is one live card of its interface with its model, tokens,
// prompts and working state, and End… on a card ends exactly what the card counts: the interface and
// the commands of that conversation (and the MCP servers of one that runs in the interface itself), never
// another conversation's, and the server, with all it runs, only once it serves nothing else.
#include "CodexLive.h"

namespace vt {
namespace {

using namespace codexlive;

using CodexLive = InAHome;

TEST_F(CodexLive, EachConversationIsOneLiveCardAndEndEndsWhatItCounts) {
    // Two plain interfaces in one folder, the first of which starts the server, and one that runs its
    // conversation itself. Each starts a conversation as it opens; the second opens once the first's is
    // there, as a person opens a second terminal.
    const test::TerminalProcess& a = interfaces.open({kCodex}, home.project, home.env());
    auto locks = [&] { return home.locks(); };
    ASSERT_TRUE(test::waitFor([&] { return locks() == 1 && a.shows(kReady); })) << "the first interface started no conversation";
    const test::TerminalProcess& b = interfaces.open({kCodex}, home.project, home.env());
    ASSERT_TRUE(test::waitFor([&] { return locks() == 2 && b.shows(kReady); })) << "the second interface started no conversation";
    const test::TerminalProcess& d =
        interfaces.open({kCodex, "-c", "model_reasoning_effort=\"low\""}, home.project, home.env());
    ASSERT_TRUE(test::waitFor([&] { return locks() == 3; })) << "the interface running by itself started no conversation";

    // Idle: each interface has a card of its own, its conversation not working once it has settled,
    // with the model Codex's settings choose and nothing else to show yet.
    ASSERT_TRUE(watcher.until(s, [&](const Sight& s) {
        return s.server(home.home) && s.withPid(a.pid()) && s.withPid(b.pid()) && s.withPid(d.pid()) &&
               std::none_of(s.cards.begin(), s.cards.end(), [&](const AgentCard& c) { return s.conversationWorks(c); });
    })) << s.told();
    const pid_t server = s.server(home.home)->pid, firstCodex = childOf(*s.sample, a.pid());
    EXPECT_EQ(statOf(server)->ppid, firstCodex) << "the server is not the first interface's";
    EXPECT_EQ(s.cards.size(), 3u);
    for (pid_t p : {a.pid(), b.pid(), d.pid()}) {
        const AgentCard& c = *s.withPid(p);
        EXPECT_TRUE(c.live);
        EXPECT_FALSE(s.conversationWorks(c));
        EXPECT_EQ(c.model, kModel);
        EXPECT_EQ(c.tokens, TokenTotals{});
        EXPECT_EQ(c.prompts, 0);
    }

    // Each asked to run a command that outlasts the test: the turn stays under way while it runs.
    const std::string run = "run: sleep 600";
    auto underWay = [&](pid_t interface) {
        return [&, interface](const Sight& s) {
            const AgentCard* c = s.withPid(interface);
            return c && c->prompts == 1 && c->tokens.output > 0 && s.ending(*c).count("sleep") == 1;
        };
    };
    for (const test::TerminalProcess* t : {&a, &b, &d})
        ASSERT_TRUE(prompt(*t, run, watcher, s, underWay(t->pid())))
            << "interface " << t->pid() << ": " << s.told() << "its screen ends: " << shown(t->screen());
    ASSERT_TRUE(watcher.until(s, [&](const Sight& s) {
        return underWay(a.pid())(s) && underWay(b.pid())(s) && underWay(d.pid())(s);
    }));
    // One card per conversation, none of them an earlier session. The MCP servers the server runs name
    // no conversation, and Codex may share one among all it runs: while it runs two, they are neither's.
    EXPECT_EQ(s.cards.size(), 3u);
    const AgentSession* srv = s.server(home.home);
    ASSERT_NE(srv, nullptr);
    const std::multiset<std::string> own{"sleep"};
    std::map<pid_t, std::string> conversation;
    for (pid_t p : {a.pid(), b.pid(), d.pid()}) {
        const AgentCard& c = *s.withPid(p);
        expectUnderWay(c);
        conversation[p] = c.id;
        // What End… ends: the interface (node and Codex's own program) and what its conversation runs, and
        // what the card counts.
        std::multiset<std::string> ends{"node", "codex"};
        if (p == d.pid()) ends.insert({"sleep", "vantory"});
        else ends.insert(own.begin(), own.end());
        EXPECT_EQ(s.ending(c), ends) << c.id;
        EXPECT_EQ(c.processCount, static_cast<int64_t>(s.ending(c).size())) << c.id;
    }
    EXPECT_EQ(namedFor(*srv, conversation[a.pid()]), 1u);
    EXPECT_EQ(namedFor(*srv, conversation[b.pid()]), 1u);
    EXPECT_EQ(namedFor(*srv, conversation[d.pid()]), 0u) << "the server runs the command of the interface running by itself";

    // The second interface ends while its turn is under way (its terminal closed); the server runs the
    // conversation on: still live and working, with no interface to end.
    ::kill(b.pid(), SIGTERM);
    ASSERT_TRUE(watcher.until(s, [&](const Sight& s) {
        const AgentCard* c = s.withId(conversation[b.pid()]);
        return gone(b.pid()) && c && !c->pid;
    }));
    expectUnderWay(*s.withId(conversation[b.pid()]));
    EXPECT_EQ(s.ending(*s.withId(conversation[b.pid()])), own);

    // End… on the first interface's card: it and what its conversation runs end; the server (its child
    // until now) runs on for the second conversation, whose processes (and the MCP servers) run on.
    EXPECT_TRUE(quitting::endTarget(*s.withPid(a.pid()), *s.sample)->serverStays);
    EXPECT_FALSE(quitting::endTarget(*s.withPid(d.pid()), *s.sample)->serverStays);
    const std::vector<pid_t> aEnds = s.endingPids(*s.withPid(a.pid()));
    const std::vector<pid_t> bEnds = s.endingPids(*s.withId(conversation[b.pid()]));
    const std::vector<pid_t> dEnds = s.endingPids(*s.withPid(d.pid()));
    std::vector<pid_t> othersWork;  // all the server runs but the first conversation's
    for (const CodexWork& w : s.server(home.home)->work)
        if (std::find(aEnds.begin(), aEnds.end(), w.pid) == aEnds.end()) othersWork.push_back(w.pid);
    endCard(*s.withPid(a.pid()), s);
    for (pid_t p : aEnds) EXPECT_TRUE(test::waitFor([&] { return gone(p); })) << p << " was not ended";
    for (pid_t p : bEnds) EXPECT_FALSE(test::signalled(p)) << p << " of the other conversation was ended";
    for (pid_t p : othersWork) EXPECT_FALSE(test::signalled(p)) << p << ", which the server runs for others too, was ended";
    for (pid_t p : dEnds) EXPECT_FALSE(test::signalled(p)) << p << " of the interface running by itself was ended";
    EXPECT_FALSE(test::signalled(server)) << "the server was ended while it served another conversation";
    // Adopted once its interface has gone, it is still the server of the second conversation.
    ASSERT_TRUE(test::waitFor([&] { return statOf(server) && statOf(server)->ppid != firstCodex; }));
    s = watcher.look();
    EXPECT_NE(s.server(home.home), nullptr);
    expectUnderWay(*s.withId(conversation[b.pid()]));

    // The first conversation, over, is an earlier session at once: nothing runs for it, and no interface
    // shows it. Once the server has let go all of it, the second is its only one, so End… on that ends
    // the server as well, with the tool that minds it.
    ASSERT_TRUE(watcher.until(s, [&](const Sight& s) {
        const AgentCard* first = s.withId(conversation[a.pid()]);
        const AgentCard* second = s.withId(conversation[b.pid()]);
        return first && !first->live && second && second->endsServer;
    }));
    EXPECT_EQ(s.withId(conversation[a.pid()])->pid, std::nullopt);
    const AgentCard& alone = *s.withId(conversation[b.pid()]);
    // All the server runs now is that conversation's (a shared MCP server may have gone with the first).
    AgentSession serverTree;
    serverTree.pid = server;
    std::multiset<std::string> runs;
    for (const ProcessSample& p : apps::agentTree(*s.sample, serverTree)) runs.insert(p.name);
    EXPECT_EQ(runs.count("codex") + runs.count("sleep"), 2u);
    const std::vector<pid_t> minders = s.server(home.home)->outside;
    ASSERT_EQ(minders.size(), 1u) << "the tool that minds the server";
    runs.insert("codex");
    EXPECT_EQ(s.ending(alone), runs);
    EXPECT_FALSE(quitting::endTarget(alone, *s.sample)->serverStays);
    const std::vector<pid_t> aloneEnds = s.endingPids(alone);
    endCard(alone, s);
    for (pid_t p : aloneEnds) EXPECT_TRUE(test::waitFor([&] { return gone(p); })) << p << " was not ended";
    EXPECT_TRUE(test::waitFor([&] { return gone(minders.front()); })) << "the tool that minds the server runs on";
    for (pid_t p : dEnds) EXPECT_FALSE(test::signalled(p)) << p << " of the interface running by itself was ended";

    // End… on the card of the interface that runs its conversation itself ends it with its command
    // and its MCP server.
    ASSERT_TRUE(watcher.until(s, [&](const Sight& s) { return s.withPid(d.pid()) != nullptr; }));
    expectUnderWay(*s.withPid(d.pid()));
    endCard(*s.withPid(d.pid()), s);
    for (pid_t p : dEnds) EXPECT_TRUE(test::waitFor([&] { return gone(p); })) << p << " was not ended";
}

}  // namespace
}  // namespace vt

// The real Codex (the npm package scripts/clients installs) on terminals of its own in a temporary home,
// answered by a model on the loopback (tests/support/model_api.py), with Vantory's --mcp as its MCP
// server: both ways it runs a conversation, in its background server (plain `codex`) and in the
// interface itself (`codex` with a setting of its own). Each conversation is one live card of its
// interface with its model, tokens, prompts and working state, and End… on a card ends exactly what the
// card counts: the interface and the commands and MCP servers of that conversation, never another
// conversation's, and the server only once it serves nothing else.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "ChildProcess.h"
#include "ModelFixture.h"
#include "agents/CodexReader.h"
#include "agents/TerminalProcess.h"
#include "base/Files.h"
#include "sampler/AgentTracker.h"
#include "sampler/linux/IdentifiedProcesses.h"
#include "sampler/linux/ProcStat.h"
#include "state/AppLists.h"
#include "state/Quitting.h"
#include "support/Services.h"

namespace vt {
namespace {

const std::string kCodex = VT_CODEX;
const std::string kModelApi = VT_MODEL_API;
const std::string kModel = "gpt-5.1-codex";
// What the interface shows in its prompt once it waits for one.
const std::string kReady = "Ask Codex to do anything";

std::string realPath(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

std::optional<ProcStat> statOf(pid_t pid) {
    auto text = readFile("/proc/" + std::to_string(pid) + "/stat");
    return text ? parseProcStat(*text) : std::nullopt;
}

bool gone(pid_t pid) {
    auto stat = statOf(pid);
    return !stat || stat->zombie();
}

std::string exeOf(pid_t pid) { return readLink("/proc/" + std::to_string(pid) + "/exe").value_or(""); }

// Codex's interfaces on terminals of their own, and what they leave when they go: Codex's server runs in
// a session of its own, and so does every command Codex runs. When the test ends, every process below
// an interface and every process of the home's own copy of Codex (its server and the tool that minds
// it), with everything below them, is killed before the interfaces' terminals close.
class Interfaces {
public:
    explicit Interfaces(std::string home) : home_(std::move(home)) {}
    const test::TerminalProcess& open(std::vector<std::string> argv, const std::string& folder,
                                      const std::vector<std::string>& env) {
        return *terminals_.emplace_back(std::make_unique<test::TerminalProcess>(std::move(argv), folder, env));
    }
    ~Interfaces() {
        std::map<pid_t, std::vector<pid_t>> children;
        std::vector<pid_t> tops;
        for (const auto& t : terminals_) tops.push_back(t->pid());
        const size_t terminals = tops.size();
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const pid_t pid = std::atoi(entry.path().filename().c_str());
            if (pid <= 0) continue;
            if (auto stat = statOf(pid)) children[stat->ppid].push_back(pid);
            if (exeOf(pid).starts_with(home_ + "/")) tops.push_back(pid);
        }
        std::set<pid_t> listed(tops.begin(), tops.end());
        std::vector<pid_t> list = tops;
        for (size_t i = 0; i < list.size(); ++i)
            for (pid_t c : children[list[i]])
                if (listed.insert(c).second) list.push_back(c);
        for (size_t i = terminals; i < list.size(); ++i) ::kill(list[i], SIGKILL);
    }

private:
    std::string home_;
    std::vector<std::unique_ptr<test::TerminalProcess>> terminals_;
};

// A home with Codex set up to ask the model on the loopback, to run what it is asked without asking
// back, to start Vantory's --mcp as an MCP server for each conversation, and to let a conversation go
// `unloadAfter` seconds after its last interface has.
struct CodexHome {
    test::TempDir dir;
    std::string home = realPath(dir.path()), project = home + "/project", root = home + "/.codex";
    std::unique_ptr<test::BackgroundProcess> model;

    bool made() {
        std::filesystem::create_directories(project);
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(home + "/tmp");
        const std::string portFile = home + "/model-port";
        model = std::make_unique<test::BackgroundProcess>("/usr/bin/python3", std::vector<std::string>{kModelApi, portFile});
        if (!test::waitFor([&] { return exists(portFile); })) return false;
        std::ofstream(root + "/config.toml")
            << "model = \"" << kModel << "\"\nmodel_provider = \"loopback\"\napproval_policy = \"never\"\n"
            << "sandbox_mode = \"danger-full-access\"\nthread_unload_delay_secs = 3\n"
            << "[model_providers.loopback]\nname = \"Loopback\"\nbase_url = \"http://127.0.0.1:"
            << readFile(portFile).value_or("") << "/v1\"\nwire_api = \"responses\"\nenv_key = \"LOOPBACK_KEY\"\n"
            << "[projects.\"" << project << "\"]\ntrust_level = \"trusted\"\n"
            << "[mcp_servers.vantory]\ncommand = \"" << test::built("vantory") << "\"\nargs = [\"--mcp\"]\n";
        return true;
    }
    std::vector<std::string> env() const {
        return {"HOME=" + home,          "PATH=/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8",
                "TMPDIR=" + home + "/tmp", "LOOPBACK_KEY=test"};
    }
};

// What Vantory sees: a sample of the machine, and the Codex cards of the project's folder read from it.
struct Sight {
    std::shared_ptr<Snapshot> sample;
    std::vector<AgentCard> cards;

    const AgentCard* withPid(pid_t pid) const {
        for (const AgentCard& c : cards)
            if (c.pid == pid) return &c;
        return nullptr;
    }
    const AgentCard* withId(const std::string& id) const {
        for (const AgentCard& c : cards)
            if (c.id == id) return &c;
        return nullptr;
    }
    // The Codex server that the home's own copy of Codex runs.
    const AgentSession* server(const std::string& home) const {
        for (const AgentSession& s : sample->codexServers)
            if (exeOf(s.pid).starts_with(home + "/")) return &s;
        return nullptr;
    }
    // The processes End… on `card` ends, by name: what the person is shown and asked about.
    std::multiset<std::string> ending(const AgentCard& card) const {
        std::multiset<std::string> names;
        if (auto target = quitting::endTarget(card, *sample))
            for (const ProcessSample& p : apps::agentTree(*sample, *target)) names.insert(p.name);
        return names;
    }
    std::vector<pid_t> endingPids(const AgentCard& card) const {
        std::vector<pid_t> pids;
        if (auto target = quitting::endTarget(card, *sample))
            for (const ProcessSample& p : apps::agentTree(*sample, *target)) pids.push_back(p.pid);
        return pids;
    }
};

class Watcher {
public:
    explicit Watcher(const CodexHome& home) : home_(home), reader_(home.root) {}
    Sight look() {
        Sight sight;
        sight.sample = std::make_shared<Snapshot>();
        sight.sample->processes = live_.sampler.sample(false, false);
        AgentTracker::Result agents = tracker_.sessions(sight.sample->processes, live_.info);
        sight.sample->agents = std::move(agents.sessions);
        sight.sample->codexServers = std::move(agents.servers);
        for (AgentCard& c : reader_.refresh(agentProcesses(*sight.sample), std::chrono::system_clock::now()).cards)
            if (c.folder == home_.project) sight.cards.push_back(std::move(c));
        return sight;
    }
    // Looks until `ready` holds of what is seen, with the shared patience.
    bool until(Sight& sight, const std::function<bool(const Sight&)>& ready) {
        return test::waitFor([&] {
            sight = look();
            return ready(sight);
        });
    }

private:
    const CodexHome& home_;
    IdentifiedProcesses live_;
    AgentTracker tracker_;
    CodexReader reader_;
};

// A card of a conversation under way: live and working, with the model and the figures the model on
// the loopback reports (1,000 fresh tokens in, 200 from cache and 34 out per answer).
void expectUnderWay(const AgentCard& c) {
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(c.live);
    EXPECT_TRUE(c.working);
    EXPECT_EQ(c.model, kModel);
    EXPECT_EQ(c.prompts, 1);
    const int64_t answers = c.tokens.output / 34;
    EXPECT_GE(answers, 1);
    EXPECT_EQ(c.tokens, (TokenTotals{1000 * answers, 34 * answers, 0, 200 * answers}));
}

// How many of what the server runs name `conversation` as theirs.
size_t namedFor(const AgentSession& server, const std::string& conversation) {
    size_t n = 0;
    for (const CodexWork& w : server.work) n += w.conversation == conversation;
    return n;
}

// The first child of `pid` in the sample.
pid_t childOf(const Snapshot& s, pid_t pid) {
    for (const ProcessSample& p : s.processes)
        if (p.ppid == pid) return p.pid;
    return 0;
}

bool insideAnAgent() {
    IdentifiedProcesses live;
    AgentTracker tracker;
    return tracker.sessions(live.sampler.sample(false, false), live.info).members.count(::getpid()) > 0;
}

// End… on `card`, as the quit confirmation carries it out, against the sample it was drawn from.
void endCard(const AgentCard& card, const Sight& sight) {
    test::ModelFixture f;
    Model& m = f.make();
    m.start();
    sight.sample->time = f.clock.now();
    f.sampler.deliver(sight.sample);
    auto target = quitting::endTarget(card, *sight.sample);
    ASSERT_TRUE(target) << card.id << " offers no End…";
    m.setQuitRequest(QuitRequest(*target));
    m.perform(*m.quitRequest(), false);
}

// The text of the last of a screen, its control sequences left out.
std::string shown(const std::string& screen) {
    std::string text;
    for (size_t i = screen.size() > 4000 ? screen.size() - 4000 : 0; i < screen.size(); ++i) {
        if (screen[i] == '\x1b') {
            if (i + 1 < screen.size() && screen[i + 1] == '[') {
                i += 2;
                while (i < screen.size() && !(screen[i] >= '@' && screen[i] <= '~')) ++i;
            } else if (i + 1 < screen.size() && screen[i + 1] == ']') {
                while (i < screen.size() && screen[i] != '\a' && screen[i] != '\\') ++i;
            }
            continue;
        }
        if (static_cast<unsigned char>(screen[i]) >= ' ' || screen[i] == '\n') text += screen[i];
    }
    return text;
}

// Types a prompt on `terminal` once the interface asks for one (what is typed before, while it still
// asks the terminal what it can do, is taken for the terminal's answers) and presses Return until Codex
// has sent it (`sent` holds): a Return that comes while the interface still takes the typing for a paste
// only starts a new line of it.
bool prompt(const test::TerminalProcess& terminal, const std::string& text, Watcher& watcher, Sight& sight,
            const std::function<bool(const Sight&)>& sent) {
    if (!test::waitFor([&] { return terminal.shows(kReady); })) return false;
    terminal.type(text);
    return test::waitFor([&] {
        terminal.type("\r");
        return test::waitFor(2, [&] {
            sight = watcher.look();
            return sent(sight);
        });
    });
}

TEST(CodexLive, EachConversationIsOneLiveCardAndEndEndsWhatItCounts) {
    ASSERT_TRUE(exists(kCodex)) << "Codex is not installed at " << kCodex
                                << ": run scripts/clients (scripts/deps and make test run it)";
    if (insideAnAgent()) GTEST_SKIP() << "these tests run inside a coding agent's process tree";
    CodexHome home;
    ASSERT_TRUE(home.made()) << "the model on the loopback did not start";
    Watcher watcher(home);
    Sight s;
    Interfaces interfaces(home.home);

    // Two plain interfaces in one folder, the first of which starts the server, and one that runs its
    // conversation itself. Each starts a conversation as it opens; the second opens once the first's is
    // there, as a person opens a second terminal.
    const test::TerminalProcess& a = interfaces.open({kCodex}, home.project, home.env());
    auto locks = [&] {
        std::error_code ec;
        size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(home.root + "/thread-writer-locks", ec);
             !ec && it != std::filesystem::directory_iterator(); ++it)
            n += !it->path().filename().string().starts_with(".");  // one of Codex's own, not a conversation's
        return n;
    };
    ASSERT_TRUE(test::waitFor([&] { return locks() == 1 && a.shows(kReady); })) << "the first interface started no conversation";
    const test::TerminalProcess& b = interfaces.open({kCodex}, home.project, home.env());
    ASSERT_TRUE(test::waitFor([&] { return locks() == 2 && b.shows(kReady); })) << "the second interface started no conversation";
    const test::TerminalProcess& d =
        interfaces.open({kCodex, "-c", "model_reasoning_effort=\"low\""}, home.project, home.env());
    ASSERT_TRUE(test::waitFor([&] { return locks() == 3; })) << "the interface running by itself started no conversation";

    // Idle: each interface has a card of its own, not working and with nothing to show yet.
    ASSERT_TRUE(watcher.until(s, [&](const Sight& s) {
        return s.server(home.home) && s.withPid(a.pid()) && s.withPid(b.pid()) && s.withPid(d.pid());
    }));
    const pid_t server = s.server(home.home)->pid, firstCodex = childOf(*s.sample, a.pid());
    EXPECT_EQ(statOf(server)->ppid, firstCodex) << "the server is not the first interface's";
    EXPECT_EQ(s.cards.size(), 3u);
    for (pid_t p : {a.pid(), b.pid(), d.pid()}) {
        const AgentCard& c = *s.withPid(p);
        EXPECT_TRUE(c.live);
        EXPECT_FALSE(c.working);
        EXPECT_EQ(c.model, std::nullopt);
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
    auto told = [&](const Sight& s) {
        std::string out;
        for (const AgentCard& c : s.cards)
            out += c.id + " pid " + std::to_string(c.pid.value_or(0)) + (c.live ? " live, " : ", ") +
                   std::to_string(c.prompts) + " prompts, " + std::to_string(c.tokens.output) + " tokens out, ending " +
                   std::to_string(s.ending(c).size()) + "; ";
        return out;
    };
    for (const test::TerminalProcess* t : {&a, &b, &d})
        ASSERT_TRUE(prompt(*t, run, watcher, s, underWay(t->pid())))
            << "interface " << t->pid() << ": " << told(s) << "its screen ends: " << shown(t->screen());
    ASSERT_TRUE(watcher.until(s, [&](const Sight& s) {
        return underWay(a.pid())(s) && underWay(b.pid())(s) && underWay(d.pid())(s);
    }));
    // One card per conversation, none of them an earlier session. The server runs a conversation's
    // MCP servers for it alone, or, for one it shares (Codex shares an MCP server that offers tools, as
    // Vantory's does, among the conversations it runs), for none of them alone.
    EXPECT_EQ(s.cards.size(), 3u);
    const AgentSession* srv = s.server(home.home);
    ASSERT_NE(srv, nullptr);
    const bool shared = std::count_if(srv->work.begin(), srv->work.end(), [](const CodexWork& w) {
                            return w.command.starts_with(test::built("vantory") + '\0');
                        }) == 1;
    const std::multiset<std::string> own = shared ? std::multiset<std::string>{"sleep"}
                                                  : std::multiset<std::string>{"sleep", "vantory"};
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
    // until now) runs on for the second conversation, whose processes (and a shared MCP server) run on.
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

    // The first conversation, over, is let go: an earlier session now. Once the server has let go all of
    // it, the second is its only one, so End… on that ends the server as well.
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
    EXPECT_EQ(s.ending(alone), runs);
    EXPECT_EQ(runs.count("codex") + runs.count("sleep"), 2u);
    EXPECT_FALSE(quitting::endTarget(alone, *s.sample)->serverStays);
    const std::vector<pid_t> aloneEnds = s.endingPids(alone);
    endCard(alone, s);
    for (pid_t p : aloneEnds) EXPECT_TRUE(test::waitFor([&] { return gone(p); })) << p << " was not ended";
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

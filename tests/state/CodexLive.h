#pragma once
// The real Codex (the npm package scripts/clients installs) on terminals of its own in a temporary home,
// answered by a model on the loopback (tests/support/model_api.py), with Vantory's --mcp as its MCP
// server, and what Vantory makes of it: the samples, the Codex cards read from them, and End… carried
// out as the quit confirmation carries it out.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <sqlite3.h>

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

namespace vt::codexlive {

inline const std::string kCodex = VT_CODEX;
inline const std::string kModelApi = VT_MODEL_API;
inline const std::string kModel = "gpt-5.1-codex";
// What the interface shows in its prompt once it waits for one.
inline const std::string kReady = "Ask Codex to do anything";

inline std::string realPath(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

inline std::optional<ProcStat> statOf(pid_t pid) {
    auto text = readFile("/proc/" + std::to_string(pid) + "/stat");
    return text ? parseProcStat(*text) : std::nullopt;
}

inline bool gone(pid_t pid) {
    auto stat = statOf(pid);
    return !stat || stat->zombie();
}

inline std::string exeOf(pid_t pid) { return readLink("/proc/" + std::to_string(pid) + "/exe").value_or(""); }

// Codex's interfaces on terminals of their own, and what they leave when they go: Codex's server runs in
// a session of its own, and so does every command Codex runs. When the test ends, every process below
// an interface and every process of the home's own copy of Codex (its server and the tool that minds
// it), with everything below them, is killed before the interfaces' terminals close.
class Interfaces {
public:
    explicit Interfaces(std::string home) : home_(std::move(home)) {}
    test::TerminalProcess& open(std::vector<std::string> argv, const std::string& folder,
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
    int unloadAfter = 3;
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
            << "sandbox_mode = \"danger-full-access\"\nthread_unload_delay_secs = " << unloadAfter << "\n"
            << "[model_providers.loopback]\nname = \"Loopback\"\nbase_url = \"http://127.0.0.1:"
            << readFile(portFile).value_or("") << "/v1\"\nwire_api = \"responses\"\nenv_key = \"LOOPBACK_KEY\"\n"
            << "[projects.\"" << project << "\"]\ntrust_level = \"trusted\"\n"
            << "[mcp_servers.vantory]\ncommand = \"" << test::built("vantory") << "\"\nargs = [\"--mcp\"]\n";
        return true;
    }
    // The conversations Codex's copy in this home has loaded, by the lock files it keeps for them (and
    // lets go once it has let them go, or the next copy of its server starts).
    std::set<std::string> lockFiles() const {
        std::error_code ec;
        std::set<std::string> out;
        for (auto it = std::filesystem::directory_iterator(root + "/thread-writer-locks", ec);
             !ec && it != std::filesystem::directory_iterator(); ++it)
            if (!it->path().filename().string().starts_with("."))  // one of Codex's own, not a conversation's
                out.insert(it->path().filename().string());
        return out;
    }
    size_t locks() const { return lockFiles().size(); }
    std::vector<std::string> env() const {
        return {"HOME=" + home,          "PATH=/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8",
                "TMPDIR=" + home + "/tmp", "LOOPBACK_KEY=test"};
    }
};

// What Vantory sees: a sample of the machine, and the Codex cards of the project's folder read from it.
struct Sight {
    std::shared_ptr<Snapshot> sample;
    std::vector<AgentCard> cards;
    std::vector<AgentCard> elsewhere;  // of the home's other folders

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
    // Whether `card` works for its conversation's sake (a turn open, or written to just now), not only
    // because its interface's processes keep a core busy. An idle Codex that runs its conversation
    // itself does on a machine that starts thousands of processes a second, and then its card says so.
    bool conversationWorks(const AgentCard& card) const {
        if (!card.working) return false;
        for (const AgentSession& a : sample->agents)
            if (card.pid && a.pid == *card.pid && a.working) return false;
        return true;
    }
    // The processes End… on `card` ends, by name: what the person is shown and asked about.
    std::multiset<std::string> ending(const AgentCard& card) const {
        std::multiset<std::string> names;
        if (auto target = quitting::endTarget(card, *sample))
            for (const ProcessSample& p : apps::agentTree(*sample, *target)) names.insert(p.name);
        return names;
    }
    // The cards as seen, for a failure's message.
    std::string told() const {
        std::string out;
        for (const AgentCard& c : cards) out += card(c);
        if (!elsewhere.empty()) out += "\nelsewhere: ";
        for (const AgentCard& c : elsewhere) out += card(c);
        // What the sample made of Codex's processes.
        out += "\nsessions:";
        for (const AgentSession& a : sample->agents) {
            out += " [" + std::to_string(a.pid) + " run " + std::to_string(static_cast<int>(a.run)) + " pids";
            for (int32_t p : a.pids) out += " " + std::to_string(p);
            out += " apart";
            for (int32_t p : a.apart) out += " " + std::to_string(p);
            out += "]";
        }
        out += " servers:";
        for (const AgentSession& srv : sample->codexServers) out += " " + std::to_string(srv.pid);
        return out;
    }
    std::string card(const AgentCard& c) const {
        std::string out = c.id + " pid " + std::to_string(c.pid.value_or(0)) + (c.live ? " live" : "") +
                          (c.working ? " working" : "") + " also {";
        for (int32_t a : c.alsoShownBy) out += " " + std::to_string(a);
        out += " } maybe {";
        for (int32_t m : c.maybeShownBy) out += " " + std::to_string(m);
        out += " }, " + std::to_string(c.prompts) + " prompts, " + std::to_string(c.tokens.output) +
               " tokens out, ending";
        for (const std::string& name : ending(c)) out += " " + name;
        return out + "; ";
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
            else if (c.folder && c.folder->starts_with(home_.home + "/")) sight.elsewhere.push_back(std::move(c));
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
inline void expectUnderWay(const AgentCard& c) {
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
inline size_t namedFor(const AgentSession& server, const std::string& conversation) {
    size_t n = 0;
    for (const CodexWork& w : server.work) n += w.conversation == conversation;
    return n;
}

// The first child of `pid` in the sample.
inline pid_t childOf(const Snapshot& s, pid_t pid) {
    for (const ProcessSample& p : s.processes)
        if (p.ppid == pid) return p.pid;
    return 0;
}

inline bool insideAnAgent() {
    IdentifiedProcesses live;
    AgentTracker tracker;
    return tracker.sessions(live.sampler.sample(false, false), live.info).members.count(::getpid()) > 0;
}

// End… on `card`, as the quit confirmation carries it out, against the sample it was drawn from.
inline void endCard(const AgentCard& card, const Sight& sight) {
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
inline std::string shown(const std::string& screen) {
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
inline bool prompt(const test::TerminalProcess& terminal, const std::string& text, Watcher& watcher, Sight& sight,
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

// Whether the server's child `pid` runs one of the commands the tests ask for ("run: sleep 600"): the
// sleep itself, or the shell Codex runs it in. Codex also runs shells of a conversation's for a moment
// (to read its settings), named for the conversation as well; they end by themselves.
inline bool runsAskedCommand(const Snapshot& s, pid_t pid) {
    for (const ProcessSample& p : s.processes)
        if ((p.pid == pid || p.ppid == pid) && p.name == "sleep") return true;
    return false;
}

// What runs of the home's Codex in the sample, as `ps` would list it for a person: each interface and
// Codex's program below it, the server with the tool that minds it, its MCP servers and the commands the
// tests asked for. What Codex starts for a moment is left out: it ends by itself.
inline std::set<pid_t> codexProcesses(const Sight& s, const CodexHome& home, const std::vector<pid_t>& interfaces) {
    std::set<pid_t> out;
    for (pid_t i : interfaces)
        if (pid_t codex = childOf(*s.sample, i)) out.insert({i, codex});
    for (const AgentSession& server : s.sample->codexServers) {
        if (!exeOf(server.pid).starts_with(home.home + "/")) continue;
        out.insert(server.pid);
        out.insert(server.outside.begin(), server.outside.end());
        for (const CodexWork& w : server.work)
            if ((w.conversation && runsAskedCommand(*s.sample, w.pid)) || w.command.find("--mcp") != std::string::npos)
                out.insert(w.pid);
    }
    return out;
}

// The command a conversation runs, named by the id in its environment.
inline pid_t commandOf(const Sight& s, const CodexHome& home, const std::string& conversation) {
    const AgentSession* server = s.server(home.home);
    if (!server) return 0;
    for (const CodexWork& w : server->work)
        if (w.conversation == conversation && runsAskedCommand(*s.sample, w.pid)) return w.pid;
    return 0;
}

// End… on `card`, with what runs of Codex before and after: what the card lists has ended, and nothing
// else of Codex was signalled.
inline void endAndCompare(const AgentCard& card, const Sight& s, const CodexHome& home, const std::vector<pid_t>& interfaces) {
    SCOPED_TRACE("End… on " + card.id);
    const std::set<pid_t> before = codexProcesses(s, home, interfaces);
    std::map<pid_t, std::string> what;
    for (const ProcessSample& p : s.sample->processes)
        if (before.count(p.pid)) what[p.pid] = p.name;
    const std::vector<pid_t> ending = s.endingPids(card);
    ASSERT_FALSE(ending.empty());
    EXPECT_EQ(card.processCount, static_cast<int64_t>(ending.size())) << "the card lists what End… ends";
    endCard(card, s);
    for (pid_t p : ending) EXPECT_TRUE(test::waitFor([&] { return gone(p); })) << p << " was not ended";
    for (pid_t p : before) {
        if (std::find(ending.begin(), ending.end(), p) != ending.end()) continue;
        EXPECT_FALSE(test::signalled(p)) << p << " (" << what[p] << "), which the card does not list, was ended";
    }
}

// The home with one earlier conversation in its project, written and closed: its id.
inline std::string earlierConversation(const CodexHome& home, Watcher& watcher) {
    Interfaces first(home.home);
    const test::TerminalProcess& t = first.open({kCodex}, home.project, home.env());
    Sight s;
    std::string id;
    EXPECT_TRUE(prompt(t, "hello", watcher, s, [&](const Sight& s) {
        for (const AgentCard& c : s.cards)
            if (c.pid == t.pid() && c.prompts == 1 && c.replies >= 1) id = c.id;
        return !id.empty();
    })) << s.told() << shown(t.screen());
    return id;
}

// Codex lets the log's oldest rows go as it logs more: here every row up to `upTo` goes, as Codex would let
// them go, while Codex keeps writing.
inline bool letGo(const CodexHome& home, int64_t upTo) {
    sqlite3* db = nullptr;
    bool done = sqlite3_open_v2((home.root + "/logs_2.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    sqlite3_busy_timeout(db, 10'000);
    const std::string sql = "DELETE FROM logs WHERE id <= " + std::to_string(upTo);
    done = done && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// The newest row of the log.
inline int64_t newestRow(const CodexHome& home) {
    sqlite3* db = nullptr;
    int64_t newest = 0;
    if (sqlite3_open_v2((home.root + "/logs_2.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10'000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT max(id) FROM logs", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            newest = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return newest;
}

// A test of the real Codex: skipped where the tests themselves run inside a coding agent's process tree,
// whose processes would be counted too.
class CodexRuns : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(exists(kCodex)) << "Codex is not installed at " << kCodex
                                    << ": run scripts/clients (scripts/deps and make test run it)";
        if (insideAnAgent()) GTEST_SKIP() << "these tests run inside a coding agent's process tree";
    }
};

// The same in a home of its own, with what watches it and its interfaces.
class InAHome : public CodexRuns {
protected:
    void SetUp() override {
        CodexRuns::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(home.made()) << "the model on the loopback did not start";
    }
    CodexHome home;
    Watcher watcher{home};
    Interfaces interfaces{home.home};
    Sight s;
};

}  // namespace vt::codexlive

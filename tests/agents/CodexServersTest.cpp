// How the conversations a Codex server runs are told apart, from what the server holds, who its clients
// are and what it runs: made-up holdings, so that the starts and the times conversations were made can be
// set to the millisecond.
#include "agents/CodexServers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "CodexIds.h"
#include "CodexLogRows.h"

namespace vt {
namespace {

using test::codexids::at;
using test::codexids::idAt;

// One server as the reader sees it: what it holds, what it runs, its clients and what Codex's log says.
struct Served {
    std::map<std::string, CodexRollout> rollouts;
    RolloutFiles files;
    Holdings held;
    AgentSession server;
    std::vector<AgentSession> clients;  // kept in place: the answers point at them
    std::map<std::string, std::string> idOf;  // by the name a case gives a conversation
    CodexLogs logs{"/nonexistent"};
    int connections = 1;

    Served() {
        server.pid = 1;
        server.run = CodexRun::server;
        server.started = at(-100);
        logs.setKnownFrom(at(-160));
        test::codexlog::row(logs, -100, test::codexlog::server, test::codexlog::firstConnection);
        clients.reserve(8);
    }
    // A conversation made at `made` in `folder`; with `written`, its rollout is held too, last written at
    // `last`.
    void conversation(const std::string& name, double made, const std::string& folder, bool written = true,
                      double last = 0) {
        const std::string id = idAt(at(made), static_cast<int>(idOf.size()) + 1);
        idOf[name] = id;
        held.files.push_back({0, 0, "/home/u/.codex/thread-writer-locks/" + id + ".lock"});
        if (!written) return;
        const std::string path = "/home/u/.codex/sessions/2027/01/15/rollout-" + id + ".jsonl";
        CodexRollout& r = rollouts.emplace(path, CodexRollout(id)).first->second;
        r.cwd = folder;
        r.started = at(made);
        r.last = at(last ? last : made);
        const auto file = std::pair<dev_t, ino_t>{1, static_cast<ino_t>(rollouts.size())};
        files[file] = &rollouts.find(path)->first;
        held.files.push_back({file.first, file.second, path});
    }
    AgentSession& client(int32_t pid, double started, const std::string& folder) {
        AgentSession& c = clients.emplace_back();
        c.pid = pid;
        c.tool = "Codex";
        c.run = CodexRun::interactive;
        c.launch = CodexLaunch{};
        c.started = at(started);
        c.folder = folder;
        c.pids = {pid, pid + 1};
        return c;
    }
    // Codex's log says the client `pid` connected as it started and began (or resumed: `method`) `name`
    // on its connection.
    void told(int32_t pid, const std::string& name, const std::string& method = "thread/start") {
        for (const AgentSession& c : clients) {
            if (c.pid != pid) continue;
            const double start = std::chrono::duration<double>(*c.started - at(0)).count();
            const int n = ++connections;
            test::codexlog::connects(logs, pid, n, start + 0.01, start + 0.03);
            test::codexlog::attaches(logs, start + 0.02, n, "startup-" + std::to_string(n), idOf.at(name), method);
        }
    }
    // A client that resumes the conversation `name`, or (without one) an earlier one it does not name.
    void resumes(int32_t pid, double started, const std::string& folder, const std::string& name = "") {
        AgentSession& c = client(pid, started, folder);
        c.launch->opens = name.empty() ? CodexLaunch::Opens::resumesEarlier : CodexLaunch::Opens::resumesId;
        if (!name.empty()) c.launch->conversation = idOf.at(name);
    }
    // What the server runs: for `named` a conversation its environment names.
    void runs(int32_t pid, double started, const std::string& folder, const std::string& command,
              const std::string& named = "") {
        CodexWork w;
        w.pid = pid;
        w.started = at(started);
        w.folder = folder;
        w.command = command;
        if (!named.empty()) w.conversation = idOf.at(named);
        server.work.push_back(w);
    }

    // The client pid (or the clients that may show it), and the work pids of each held conversation, by
    // its name.
    struct Runner {
        int32_t client = 0;
        std::set<int32_t> work;
        bool alone = false;
        std::set<int32_t> maybe;
        std::set<int32_t> also;  // further clients told to show it
        bool operator==(const Runner&) const = default;
    };
    std::map<std::string, Runner> runners(CodexLogs* logs = nullptr) {
        std::vector<const AgentSession*> asked;
        for (const AgentSession& c : clients) asked.push_back(&c);
        std::map<std::string, Runner> out;
        auto nameOf = [&](std::string_view text) {
            for (const auto& [n, id] : idOf)
                if (text.find(id) != std::string::npos) return n;
            return std::string();
        };
        auto note = [&](const std::string& name, const CodexRunner& runner) {
            EXPECT_EQ(runner.server, &server);
            Runner& r = out[name];
            r.client = runner.tree ? runner.tree->pid : 0;
            for (const CodexWork* w : runner.work) r.work.insert(w->pid);
            for (const AgentSession* m : runner.maybe) r.maybe.insert(m->pid);
            for (const AgentSession* a : runner.also) r.also.insert(a->pid);
            r.alone = runner.serverAlone;
        };
        const CodexJoin joined = serverRunners(server, held, asked, rollouts, files, logs ? logs : &this->logs);
        for (const auto& [path, runner] : joined.rollouts) {
            EXPECT_TRUE(rollouts.at(path).seenHeld) << path;
            note(nameOf(path), runner);
        }
        for (const UnwrittenConversation& u : joined.unwritten) note(nameOf(u.id), u.runner);
        return out;
    }
};

Served::Runner ran(int32_t client, std::set<int32_t> work = {}, bool alone = false) {
    return Served::Runner{client, std::move(work), alone, {}, {}};
}
// A conversation whose interface is not told: the clients that may show it.
Served::Runner mayBe(std::set<int32_t> clients, std::set<int32_t> work = {}) {
    return Served::Runner{0, std::move(work), false, std::move(clients), {}};
}
// A conversation the log tells `client` and `also` show.
Served::Runner shownBy(int32_t client, std::set<int32_t> also, std::set<int32_t> work = {}) {
    return Served::Runner{client, std::move(work), false, {}, std::move(also)};
}

void PrintTo(const Served::Runner& r, std::ostream* os) {
    *os << "client " << r.client << ", work {";
    for (int32_t pid : r.work) *os << " " << pid;
    *os << " }" << (r.alone ? ", alone" : "") << ", maybe {";
    for (int32_t pid : r.maybe) *os << " " << pid;
    *os << " }, also {";
    for (int32_t pid : r.also) *os << " " << pid;
    *os << " }";
}

// Without Codex's log's word, which conversation a client shows is not told: the person may have moved it
// to any conversation (`/resume`, `/new`, its picker), so neither its command line nor the times, nor
// one conversation left over when the others are told, tie it to one. Each client the log tells nothing
// of may show any conversation of its server that no client's word names.
TEST(CodexServers, WithoutTheLogsWordNoClientIsTold) {
    using Runners = std::map<std::string, Served::Runner>;
    struct Case {
        const char* what;
        std::function<void(Served&)> setUp;
        Runners expected;
    } cases[] = {
        {"two in one folder, one after the other",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.conversation("first", 1.2, "/a");
             s.client(20, 5, "/a");
             s.conversation("second", 5.7, "/a");
         },
         {{"first", mayBe({10, 20})}, {"second", mayBe({10, 20})}}},
        {"one in each folder",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.client(20, 1, "/b");
             s.conversation("b's", 2, "/b");
             s.conversation("a's", 3, "/a", false);
         },
         {{"a's", mayBe({10, 20})}, {"b's", mayBe({10, 20})}}},
        {"resumed by id, beside a fresh one the log tells",
         [](Served& s) {
             s.conversation("named", -3600, "/a", true, -10);
             s.client(40, 0, "/a");
             s.conversation("fresh", 0.8, "/a");
             s.told(40, "fresh");
             s.resumes(30, 5, "/elsewhere", "named");
         },
         {{"named", mayBe({30})}, {"fresh", ran(40)}}},
        {"resumed with --last, the only one left once the log tells the other",
         [](Served& s) {
             s.conversation("yesterday's", -86400, "/a", true, -80000);
             s.client(40, 5, "/a");
             s.conversation("fresh", 5.8, "/a");
             s.told(40, "fresh");
             s.resumes(30, 6, "/a");
         },
         {{"yesterday's", mayBe({30})}, {"fresh", ran(40)}}},
        {"the log tells both",
         [](Served& s) {
             s.conversation("yesterday's", -86400, "/a", true, -80000);
             s.resumes(30, 0, "/a");
             s.told(30, "yesterday's");
             s.client(40, 5, "/a");
             s.conversation("fresh", 5.8, "/a");
             s.told(40, "fresh");
         },
         {{"yesterday's", ran(30)}, {"fresh", ran(40)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Served s;
        c.setUp(s);
        Runners got = s.runners();
        for (auto& [name, runner] : got) runner.alone = false;  // told by the case below
        EXPECT_EQ(got, c.expected);
    }
}

// `codex resume --last` of a conversation still open in another window: Codex lets two windows show one
// conversation, and each window's connection says which it shows. The doubt of a window the log tells
// nothing of (its rows gone before they were read) stays with that window: it may show only what no
// window's word names, and the other windows, in its folder or elsewhere, keep what their words say.
TEST(CodexServers, OneConversationInTwoWindows) {
    using Runners = std::map<std::string, Served::Runner>;
    struct Case {
        const char* what;
        std::function<void(Served&)> setUp;
        Runners expected;
    } cases[] = {
        {"the log tells each window",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.conversation("shared", 0.8, "/a");
             s.told(10, "shared");
             s.client(30, 2, "/b");
             s.conversation("b's", 2.8, "/b");
             s.told(30, "b's");
             s.resumes(20, 5, "/a");
             s.told(20, "shared", "thread/resume");
             s.runs(100, 6, "/a", "sleep 600", "shared");
             s.runs(101, 7, "/b", "sleep 601", "b's");
         },
         {{"shared", shownBy(10, {20}, {100})}, {"b's", ran(30, {101})}}},
        {"the resumer's rows gone before they were read",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.conversation("shared", 0.8, "/a");
             s.told(10, "shared");
             s.client(30, 2, "/b");
             s.conversation("b's", 2.8, "/b");
             s.told(30, "b's");
             s.resumes(20, 5, "/a");
         },
         {{"shared", ran(10)}, {"b's", ran(30)}}},
        {"the resumer's rows gone, beside a conversation no window's word names",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.conversation("shared", 0.8, "/a");
             s.told(10, "shared");
             s.conversation("left", 1.5, "/c");
             s.client(30, 2, "/b");
             s.conversation("b's", 2.8, "/b");
             s.told(30, "b's");
             s.resumes(20, 5, "/a");
         },
         {{"shared", ran(10)}, {"left", mayBe({20})}, {"b's", ran(30)}}},
        {"the first window's rows gone, the resumer's read",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.conversation("shared", 0.8, "/a");
             s.client(30, 2, "/b");
             s.conversation("b's", 2.8, "/b");
             s.told(30, "b's");
             s.resumes(20, 5, "/a");
             s.told(20, "shared", "thread/resume");
         },
         {{"shared", ran(20)}, {"b's", ran(30)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Served s;
        c.setUp(s);
        Runners got = s.runners();
        for (auto& [name, runner] : got) runner.alone = false;
        EXPECT_EQ(got, c.expected);
    }
}

// What the server runs goes with the conversation that its environment names (a command). What names none
// (an MCP server) is nobody's, however close its start to a conversation's making, unless the server holds
// one conversation and serves no other client: then all of it is that one's, and the server runs it alone.
// The clients are told by Codex's log.
TEST(CodexServers, WhatTheServerRunsGoesWithItsConversation) {
    using Runners = std::map<std::string, Served::Runner>;
    struct Case {
        const char* what;
        std::function<void(Served&)> setUp;
        Runners expected;
    } cases[] = {
        {"commands by name; MCP servers started as each was made are neither's",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.conversation("first", 1, "/a");
             s.told(10, "first");
             s.runs(100, 1.02, "/a", "mcp");
             s.client(20, 4, "/a");
             s.conversation("second", 5, "/a");
             s.told(20, "second");
             s.runs(200, 5.01, "/a", "mcp");
             s.runs(101, 30, "/a", "sleep 600", "first");
             s.runs(201, 31, "/a", "make", "second");
         },
         {{"first", ran(10, {101})}, {"second", ran(20, {201})}}},
        // Codex starts a resumed conversation's MCP servers as it loads it: here just after another
        // window made a conversation of the same folder.
        {"an earlier conversation resumed just after another was made",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.conversation("made", 5, "/a");
             s.told(10, "made");
             s.client(20, 1, "/a");
             s.conversation("earlier", -3600, "/a");
             s.told(20, "earlier", "thread/resume");
             s.runs(200, 5.5, "/a", "mcp");
         },
         {{"earlier", ran(20)}, {"made", ran(10)}}},
        {"an MCP server Codex shares is neither's",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.conversation("first", 1, "/a");
             s.told(10, "first");
             s.runs(100, 1.02, "/a", "vantory --mcp");
             s.client(20, 4, "/a");
             s.conversation("second", 5, "/a");
             s.told(20, "second");
         },
         {{"first", ran(10)}, {"second", ran(20)}}},
        {"made too close together to tell",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.client(20, 0.1, "/a");
             s.conversation("first", 1, "/a");
             s.conversation("second", 1.01, "/a");
             s.runs(100, 1.03, "/a", "mcp");
             s.runs(200, 1.04, "/a", "mcp");
         },
         {{"first", mayBe({10, 20})}, {"second", mayBe({10, 20})}}},
        {"made apart, but both before the one Codex shares among them started",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.client(20, 0.1, "/a");
             s.conversation("first", 1, "/a");
             s.conversation("second", 1.3, "/a");
             s.runs(100, 1.8, "/a", "vantory --mcp");
         },
         {{"first", mayBe({10, 20})}, {"second", mayBe({10, 20})}}},
        {"made apart, but both before their own started",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.client(20, 0.1, "/a");
             s.conversation("first", 1, "/a");
             s.conversation("second", 1.3, "/a");
             s.runs(100, 1.8, "/a", "mcp");
             s.runs(200, 1.9, "/a", "mcp");
         },
         {{"first", mayBe({10, 20})}, {"second", mayBe({10, 20})}}},
        {"started long after, or in another folder",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.conversation("first", 1, "/a");
             s.told(10, "first");
             s.client(20, 2, "/b");
             s.conversation("second", 3, "/b");
             s.told(20, "second");
             s.runs(100, 40, "/a", "mcp");
             s.runs(200, 3.01, "/c", "mcp");
         },
         {{"first", ran(10)}, {"second", ran(20)}}},
        {"a command of a conversation let go is nobody's",
         [](Served& s) {
             s.conversation("left", 1, "/a");
             s.runs(100, 9, "/a", "sleep 600", "left");
             s.server.work.back().conversation = idAt(at(0.5), 99);
         },
         {{"left", ran(0, {}, false)}}},
        {"the only conversation: all it runs is its, and the server runs it alone",
         [](Served& s) {
             s.conversation("only", 5, "/a");
             s.runs(100, 1.02, "/a", "vantory --mcp");
             s.runs(101, 30, "/a", "sleep 600", "only");
         },
         {{"only", ran(0, {100, 101}, true)}}},
        {"the only conversation, beside its own client",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.conversation("only", 1, "/a");
             s.told(10, "only");
         },
         {{"only", ran(10, {}, true)}}},
        {"the only conversation, with another client (whose own is not yet made)",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.conversation("only", 1, "/a");
             s.told(10, "only");
             s.runs(100, 1.02, "/a", "mcp");
             s.client(20, 9, "/a");
         },
         {{"only", ran(10, {}, false)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Served s;
        c.setUp(s);
        EXPECT_EQ(s.runners(), c.expected);
    }
}

TEST(CodexServers, TheTimeAnIdSaysItWasMade) {
    EXPECT_EQ(madeAt("01a28408-1dd7-7702-87ce-67dfea785d8f"), Date(std::chrono::milliseconds(1797511454167)));
    EXPECT_EQ(madeAt(idAt(at(1.5), 1)), at(1.5));
    for (const char* other : {"5ce4b9b6-3b35-4c8c-878b-14f92dc49832",  // version 4: random
                              "01a28408-1dd7-7702-87ce-67dfea785d8", "01a28408x1dd7-7702-87ce-67dfea785d8f",
                              "0za28408-1dd7-7702-87ce-67dfea785d8f", ""})
        EXPECT_EQ(madeAt(other), std::nullopt) << other;
}

}  // namespace
}  // namespace vt

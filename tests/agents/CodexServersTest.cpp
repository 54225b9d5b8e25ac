// How the conversations a Codex server runs are told apart, from what the server holds, who its clients
// are and what it runs: made-up holdings, so that the starts and the times conversations were made can be
// set to the millisecond.
#include "agents/CodexServers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

namespace vt {
namespace {

const Date t0 = dateFromUnix(1'800'000'000);
Date at(double seconds) { return t0 + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)); }

// A Codex id made at `when` (a version 7 UUID), told apart by `n`.
std::string idAt(Date when, int n) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    char text[40];
    std::snprintf(text, sizeof text, "%08llx-%04llx-7000-8000-%012d", static_cast<unsigned long long>(ms >> 16),
                  static_cast<unsigned long long>(ms & 0xffff), n);
    return text;
}

// One server as the reader sees it: what it holds, what it runs, its clients.
struct Served {
    std::map<std::string, CodexRollout> rollouts;
    RolloutFiles files;
    Holdings held;
    AgentSession server;
    std::vector<AgentSession> clients;  // kept in place: the answers point at them
    std::map<std::string, std::string> idOf;  // by the name a case gives a conversation

    Served() {
        server.pid = 1;
        server.run = CodexRun::server;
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
    const AgentSession& client(int32_t pid, double started, const std::string& folder) {
        AgentSession& c = clients.emplace_back();
        c.pid = pid;
        c.tool = "Codex";
        c.run = CodexRun::interactive;
        c.started = at(started);
        c.folder = folder;
        return c;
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

    // The client pid and the work pids of each held conversation, by its name.
    struct Runner {
        int32_t client = 0;
        std::set<int32_t> work;
        bool alone = false;
        bool operator==(const Runner&) const = default;
    };
    std::map<std::string, Runner> runners() {
        std::vector<const AgentSession*> asked;
        for (const AgentSession& c : clients) asked.push_back(&c);
        std::map<std::string, Runner> out;
        for (const auto& [path, runner] : serverRunners(server, held, asked, rollouts, files)) {
            EXPECT_EQ(runner.server, &server);
            EXPECT_TRUE(rollouts.at(path).seenHeld) << path;
            std::string name;
            for (const auto& [n, id] : idOf)
                if (path.find(id) != std::string::npos) name = n;
            Runner& r = out[name];
            r.client = runner.tree ? runner.tree->pid : 0;
            for (const CodexWork* w : runner.work) r.work.insert(w->pid);
            r.alone = runner.serverAlone;
        }
        return out;
    }
};

Served::Runner ran(int32_t client, std::set<int32_t> work = {}, bool alone = false) {
    return Served::Runner{client, std::move(work), alone};
}

void PrintTo(const Served::Runner& r, std::ostream* os) {
    *os << "client " << r.client << ", work {";
    for (int32_t pid : r.work) *os << " " << pid;
    *os << " }" << (r.alone ? ", alone" : "");
}

// Each client shows the conversation it opened with: in the order the clients started, the first of its
// folder made since it started that none before it took, whether or not the next client had started
// before that was made; what is left (a conversation started anew, or one of an interface that has
// gone) is no client's, and a client that opened with none shows the rollout of its folder active last
// that nobody shows.
TEST(CodexServers, ClientsShowTheConversationsTheyOpenedWith) {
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
         {{"first", ran(10)}, {"second", ran(20)}}},
        {"the second opened before the first's was made",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.client(20, 0.5, "/a");
             s.conversation("first", 2.9, "/a");
             s.conversation("second", 3.1, "/a");
         },
         {{"first", ran(10)}, {"second", ran(20)}}},
        {"the second has gone, its conversation runs on",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.conversation("first", 1.2, "/a");
             s.conversation("second", 5.7, "/a");
         },
         {{"first", ran(10)}, {"second", ran(0)}}},
        {"each folder its own",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.client(20, 1, "/b");
             s.conversation("b's", 2, "/b");
             s.conversation("a's", 3, "/a");
         },
         {{"a's", ran(10)}, {"b's", ran(20)}}},
        {"one not yet written is still the one it opened with",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.conversation("opened", 1, "/a", false);
             s.conversation("later", 9, "/a");
         },
         {{"later", ran(0)}}},
        {"resumed: it opened with none, and shows the one of its folder active last",
         [](Served& s) {
             s.conversation("older", -7200, "/a", true, -3000);
             s.conversation("resumed", -3600, "/a", true, -10);
             s.conversation("elsewhere", -1800, "/b", true, -5);
             s.client(30, 0, "/a");
         },
         {{"older", ran(0)}, {"resumed", ran(30)}, {"elsewhere", ran(0)}}},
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

// What the server runs goes with the conversation that its environment names (a command); an MCP server,
// which names none, with the conversation of its folder made last before it started, unless another was
// made too close to that one to tell, it started long after, or Codex shares it (a conversation made
// since has none of its own of the same command line). With one conversation left, all of it is that
// one's, and the server runs it alone unless it has another client.
TEST(CodexServers, WhatTheServerRunsGoesWithItsConversation) {
    using Runners = std::map<std::string, Served::Runner>;
    struct Case {
        const char* what;
        std::function<void(Served&)> setUp;
        Runners expected;
    } cases[] = {
        {"commands by name, MCP servers each its conversation's",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.conversation("first", 1, "/a");
             s.runs(100, 1.02, "/a", "mcp");
             s.client(20, 4, "/a");
             s.conversation("second", 5, "/a");
             s.runs(200, 5.01, "/a", "mcp");
             s.runs(101, 30, "/a", "sleep 600", "first");
             s.runs(201, 31, "/a", "make", "second");
         },
         {{"first", ran(10, {100, 101})}, {"second", ran(20, {200, 201})}}},
        {"an MCP server Codex shares is neither's",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.conversation("first", 1, "/a");
             s.runs(100, 1.02, "/a", "vantory --mcp");
             s.client(20, 4, "/a");
             s.conversation("second", 5, "/a");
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
         {{"first", ran(10)}, {"second", ran(20)}}},
        {"started long after, or in another folder",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.conversation("first", 1, "/a");
             s.client(20, 2, "/b");
             s.conversation("second", 3, "/b");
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
         },
         {{"only", ran(10, {}, true)}}},
        {"the only conversation, with another client (whose own is not yet made)",
         [](Served& s) {
             s.client(10, 0, "/a");
             s.conversation("only", 1, "/a");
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

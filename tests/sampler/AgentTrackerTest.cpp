#include "sampler/AgentTracker.h"

#include <gtest/gtest.h>

#include "FakeProcessInfo.h"

namespace vt {

namespace {

constexpr uint32_t me = 1000;

using test::proc;

}  // namespace

TEST(AgentTracker, RecognisesTools) {
    struct Case {
        const char* what;
        ProcessSample p;
        std::vector<std::string> args;
        std::optional<std::string> tool;
    } cases[] = {
        {"claude by name", proc(1, 0, "claude", "/home/u/.local/bin/claude"), {}, "Claude Code"},
        {"npm's native build behind .bin/claude",
         proc(1, 0, "claude.exe", "/p/node_modules/@anthropic-ai/claude-code/bin/claude.exe"), {}, "Claude Code"},
        {"native build named by its version", proc(1, 0, "2.0.14", "/home/u/.local/share/claude/versions/2.0.14"), {},
         "Claude Code"},
        {"npm install", proc(1, 0, "node"), {"node", "/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js"},
         "Claude Code"},
        {"launcher under bin", proc(1, 0, "node"), {"node", "--no-warnings", "/home/u/.npm/bin/claude"}, "Claude Code"},
        {"launcher under .bin", proc(1, 0, "bun"), {"bun", "/p/node_modules/.bin/claude"}, "Claude Code"},
        {"a script merely named claude", proc(1, 0, "node"), {"node", "/tmp/claude"}, std::nullopt},
        {"retitled node", proc(1, 0, "node"), {"claude"}, "Claude Code"},
        {"codex npm", proc(1, 0, "node"), {"node", "/usr/lib/node_modules/@openai/codex/bin/codex.js"}, "Codex"},
        {"codex launcher", proc(1, 0, "deno"), {"deno", "/usr/local/bin/codex"}, "Codex"},
        {"codex name in other case", proc(1, 0, "Codex"), {"Codex"}, "Codex"},
        {"codex linux build",
         proc(1, 0, "codex-x86_64-un",
              "/usr/lib/node_modules/@openai/codex/vendor/x86_64-unknown-linux-musl/codex/codex-x86_64-unknown-linux-musl"),
         {"/usr/lib/node_modules/@openai/codex/vendor/x86_64-unknown-linux-musl/codex/codex-x86_64-unknown-linux-musl"},
         "Codex"},
        {"codex mac build", proc(1, 0, "codex-aarch64-apple-darwin"), {"codex-aarch64-apple-darwin"}, "Codex"},
        {"codex interface with flags", proc(1, 0, "codex"), {"codex", "--model", "gpt-5", "fix the app server"}, "Codex"},
        {"codex background server", proc(1, 0, "codex"), {"codex", "app-server"}, std::nullopt},
        {"codex background server, linux build",
         proc(1, 0, "codex-x86_64-un", "/v/codex-x86_64-unknown-linux-musl"),
         {"/v/codex-x86_64-unknown-linux-musl", "-c", "a=1", "app-server", "--listen", "stdio://"}, std::nullopt},
        {"codex background server under node", proc(1, 0, "node"),
         {"node", "/usr/lib/node_modules/@openai/codex/bin/codex.js", "app-server"}, std::nullopt},
        {"node without a script", proc(1, 0, "node"), {"node", "--inspect"}, std::nullopt},
        {"anything else", proc(1, 0, "vim"), {"vim", "claude"}, std::nullopt},
    };
    for (auto& c : cases) {
        test::FakeProcessInfo info;
        info.args[1] = c.args;
        AgentTracker tracker;
        EXPECT_EQ(tracker.tool(c.p, info), c.tool) << c.what;
    }
}

// What kind of Codex run a tree is, by its topmost process's command line, natively or under its npm
// launcher: exec does one task, the interface waits for prompts, and a word that is no subcommand this
// knows tells neither.
TEST(AgentTracker, ACodexTreeIsTheRunItsCommandLineSays) {
    const std::string js = "/usr/lib/node_modules/@openai/codex/bin/codex.js";
    struct Case {
        std::vector<std::string> args;
        CodexRun run;
    } cases[] = {
        {{"codex"}, CodexRun::interactive},
        {{"codex", "-m", "gpt-5", "-c", "model_reasoning_effort=high", "--full-auto"}, CodexRun::interactive},
        {{"codex", "fix the failing test"}, CodexRun::interactive},
        {{"codex", "resume", "--last"}, CodexRun::interactive},
        {{"codex", "--", "exec"}, CodexRun::interactive},  // a prompt that is the word
        {{"codex", "exec", "fix the failing test"}, CodexRun::exec},
        {{"codex", "--cd", "exec", "e", "--json", "go"}, CodexRun::exec},  // the folder is named exec
        {{"/opt/codex/codex-x86_64-unknown-linux-musl", "--profile", "ci", "exec", "go"}, CodexRun::exec},
        {{"node", "--no-warnings", js, "exec", "go"}, CodexRun::exec},
        {{"node", js}, CodexRun::interactive},
        {{"codex", "login"}, CodexRun::untold},
        {{"codex", "mcp-server"}, CodexRun::untold},
        {{"codex", "--"}, CodexRun::untold},
        {{}, CodexRun::untold},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(AgentTracker::codexRun(c.args), c.run) << shown;
    }

    // The session says it; a tree of another tool says nothing.
    test::FakeProcessInfo info;
    info.args[2] = {"codex", "exec", "go"};
    info.args[3] = {"claude", "--resume"};
    AgentTracker tracker(Clock::system(), me);
    auto sessions = tracker.sessions({proc(2, 1, "codex"), proc(3, 1, "claude")}, info).sessions;
    ASSERT_EQ(sessions.size(), 2u);
    for (const AgentSession& session : sessions)
        EXPECT_EQ(session.run, session.tool == "Codex" ? CodexRun::exec : CodexRun::untold) << session.tool;
}

// What an interface's command line says it opens, where and with which model: options before or after
// the subcommand, in either spelling; an id after `resume` is the conversation it resumes, any other word
// a prompt.
TEST(AgentTracker, ACodexInterfacesLaunchIsWhatItsCommandLineSays) {
    using Opens = CodexLaunch::Opens;
    const std::string js = "/usr/lib/node_modules/@openai/codex/bin/codex.js";
    const std::string id = "01a28548-49f4-7b83-b357-e5635d9d7c82";
    auto launch = [](Opens opens, std::optional<std::string> conversation = {}, std::optional<std::string> folder = {},
                     std::optional<std::string> model = {}, std::optional<std::string> profile = {}) {
        return CodexLaunch{opens, conversation, folder, model, profile};
    };
    struct Case {
        std::vector<std::string> args;
        CodexLaunch launch;
    } cases[] = {
        {{"codex"}, launch(Opens::fresh)},
        {{"node", js, "-C", "../q", "-m", "gpt-9"}, launch(Opens::fresh, {}, "../q", "gpt-9")},
        {{"codex", "--cd=/srv/app", "--model=o4", "-p", "fast"}, launch(Opens::fresh, {}, "/srv/app", "o4", "fast")},
        {{"codex", "-c", "model=\"gpt-5\"", "-c", "model_reasoning_effort=high"}, launch(Opens::fresh, {}, {}, "gpt-5")},
        {{"codex", "resume", "--last"}, launch(Opens::resumesEarlier)},
        {{"codex", "resume"}, launch(Opens::resumesEarlier)},  // the picker
        {{"codex", "resume", id, "-C", "/srv"}, launch(Opens::resumesId, id, "/srv")},
        {{"codex", "-m", "o3", "resume", "--last", "go on"}, launch(Opens::resumesEarlier, {}, {}, "o3")},
        {{"codex", "resume", "go on with " + id}, launch(Opens::resumesEarlier)},
        {{"codex", "fork", id}, launch(Opens::fresh)},  // a conversation of its own, made from that one
        {{"codex", "fix " + id}, launch(Opens::fresh)},  // a prompt
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        const AgentTracker::CodexCommand got = AgentTracker::codexCommand(c.args);
        EXPECT_EQ(got.run, CodexRun::interactive) << shown;
        EXPECT_EQ(got.launch, c.launch) << shown;
    }

    // The session's folder is the one `-C` names, taken from where it started; its terminal is named.
    test::FakeProcessInfo info;
    info.args[2] = {"node", js, "-C", "../q"};
    info.folders[2] = "/nowhere/p";
    info.tie[2].tty = (136 << 8) | 3;
    AgentTracker tracker(Clock::system(), me);
    auto sessions = tracker.sessions({proc(2, 1, "node")}, info).sessions;
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].folder, "/nowhere/q");
    EXPECT_EQ(sessions[0].terminal, "pts/3");
    ASSERT_TRUE(sessions[0].launch);
    EXPECT_EQ(sessions[0].launch->folder, "../q");

    EXPECT_EQ(AgentTracker::terminalName(0), std::nullopt);
    EXPECT_EQ(AgentTracker::terminalName((4 << 8) | 2), "tty2");
    EXPECT_EQ(AgentTracker::terminalName((4 << 8) | 64), "ttyS0");
    EXPECT_EQ(AgentTracker::terminalName((136 << 8) | (0x100 << 12) | 4), "pts/260");  // a minor above 255
    EXPECT_EQ(AgentTracker::terminalName((5 << 8) | 1), std::nullopt);
    EXPECT_EQ(AgentTracker::folderFrom("/nowhere/a/b", "./../c/"), "/nowhere/a/c");
    EXPECT_EQ(AgentTracker::folderFrom("/nowhere", "/elsewhere/x/.."), "/elsewhere");
}

// Codex's background server, below the interface that started it or adopted once that has gone, is no
// session: it is reported as a server with what it runs, one entry per child with what the child says
// of itself. Nothing below it is a session of its own, not even Codex's own sandbox launcher; the tool
// that minds the server is neither, and goes with the server; all of it is Codex's.
TEST(AgentTracker, ACodexServerIsReportedWithWhatItRuns) {
    const std::string server = "/home/u/.codex/packages/app-server-daemon/releases/0.177.3/bin/codex";
    test::FakeProcessInfo info;
    info.args[20] = {"node", "/usr/lib/node_modules/@openai/codex/bin/codex.js"};
    info.args[21] = {"/usr/lib/node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex"};
    info.args[30] = {server, "app-server", "--listen", "unix://", "--managed-daemon"};
    info.args[31] = {server, "app-server", "daemon", "pid-update-loop"};
    info.args[40] = {"python3", "/srv/tools/mcp.py"};
    info.args[41] = {"sleep", "600"};
    info.args[42] = {"codex-linux-sandbox", "--sandbox-policy-cwd", "/home/u/app", "--", "/bin/bash", "-c", "make"};
    info.args[43] = {"bwrap", "--as-pid-1"};
    info.args[44] = {"make"};
    for (int32_t pid : {20, 21, 30, 31, 40, 41, 42, 43, 44}) info.folders[pid] = "/home/u/app";
    info.environments[41]["CODEX_THREAD_ID"] = "019aaaaa-0000-7000-8000-000000000001";
    info.environments[42]["CODEX_THREAD_ID"] = info.environments[43]["CODEX_THREAD_ID"] =
        info.environments[44]["CODEX_THREAD_ID"] = "019bbbbb-0000-7000-8000-000000000002";
    auto list = [&](int32_t serverParent) {
        std::vector<ProcessSample> ps = {proc(10, 1, "bash"),  proc(20, 10, "node"), proc(21, 20, "codex"),
                                         proc(30, serverParent, "codex", server), proc(31, serverParent, "codex", server),
                                         proc(40, 30, "python3"), proc(41, 30, "sleep"), proc(42, 30, "codex", server),
                                         proc(43, 42, "bwrap"), proc(44, 43, "make")};
        ps[3].cpu = 1;
        ps[9].cpu = 50;
        ps[9].memory = 7;
        return ps;
    };
    auto command = [&](int32_t pid) {
        std::string out;
        for (const std::string& a : info.args[pid]) (out += a) += '\0';
        return out;
    };
    // A command names its conversation; what names none (an MCP server) is told by its folder and command line.
    const std::vector<CodexWork> work = {
        {40, std::nullopt, "/home/u/app", std::nullopt, command(40), 1, 0, 0},
        {41, "019aaaaa-0000-7000-8000-000000000001", std::nullopt, std::nullopt, "", 1, 0, 0},
        {42, "019bbbbb-0000-7000-8000-000000000002", std::nullopt, std::nullopt, "", 3, 50, 7},
    };
    for (int32_t parent : {21, 1}) {
        SCOPED_TRACE(parent == 1 ? "adopted" : "below its interface");
        AgentTracker tracker(Clock::system(), me);
        auto r = tracker.sessions(list(parent), info);
        ASSERT_EQ(r.sessions.size(), 1u);
        EXPECT_EQ(r.sessions[0].pid, 20);
        EXPECT_EQ(r.sessions[0].pids, (std::vector<int32_t>{20, 21}));
        const std::vector<int32_t> apart = parent == 21 ? std::vector<int32_t>{30, 31} : std::vector<int32_t>{};
        EXPECT_EQ(r.sessions[0].apart, apart);
        ASSERT_EQ(r.servers.size(), 1u);
        const AgentSession& s = r.servers[0];
        EXPECT_EQ(s.pid, 30);
        EXPECT_EQ(s.run, CodexRun::server);
        EXPECT_EQ(s.folder, "/home/u/app");
        EXPECT_EQ(s.processCount, 1);
        EXPECT_EQ(s.cpu, 1);
        EXPECT_EQ(s.outside, (std::vector<int32_t>{31})) << "the tool that minds it, of the same copy of Codex";
        ASSERT_EQ(s.work.size(), work.size());
        for (size_t i = 0; i < work.size(); ++i) {
            const CodexWork &got = s.work[i], &want = work[i];
            EXPECT_EQ(got.pid, want.pid);
            EXPECT_EQ(got.conversation, want.conversation) << want.pid;
            EXPECT_EQ(got.folder, want.folder) << want.pid;
            EXPECT_EQ(got.command, want.command) << want.pid;
            EXPECT_EQ(got.processCount, want.processCount) << want.pid;
            EXPECT_EQ(got.cpu, want.cpu) << want.pid;
            EXPECT_EQ(got.memory, want.memory) << want.pid;
        }
        for (int32_t pid : {20, 21, 30, 31, 40, 41, 42, 43, 44}) EXPECT_EQ(r.members[pid], "Codex") << pid;
    }
}

TEST(AgentTracker, OneSessionPerTree) {
    FakeClock clock;
    test::FakeProcessInfo info;
    info.args[201] = {"node", "/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js"};
    info.args[400] = {"codex"};
    info.folders[200] = "/home/u/src/app";
    std::vector<ProcessSample> ps = {
        proc(100, 1, "bash"),
        proc(200, 100, "claude"),
        proc(201, 200, "node"),  // an agent below an agent is a member, not a session
        proc(202, 201, "bash"),
        proc(203, 202, "cargo"),
        proc(300, 100, "claude", "", 0),                // another user's
        [] { auto p = proc(301, 100, "claude"); p.appPath = "/x.desktop"; return p; }(),  // inside an app
        proc(400, 100, "codex"),
    };
    ps[1].started = dateFromUnix(500);
    ps[7].started = dateFromUnix(400);
    ps[3].cpu = 2;
    ps[4].cpu = 2;
    ps[4].memory = 100;
    AgentTracker tracker(clock, me);
    auto r = tracker.sessions(ps, info);
    ASSERT_EQ(r.sessions.size(), 2u);
    EXPECT_EQ(r.sessions[0].tool, "Codex");  // oldest first
    const AgentSession& s = r.sessions[1];
    EXPECT_EQ(s.pid, 200);
    EXPECT_EQ(s.tool, "Claude Code");
    EXPECT_EQ(s.folder, "/home/u/src/app");
    EXPECT_EQ(s.processCount, 4);
    EXPECT_EQ(s.cpu, 4);
    EXPECT_EQ(s.memory, 100u);
    EXPECT_FALSE(s.working);  // exactly 4 % is not busy
    EXPECT_EQ(s.idleSince, s.started);
    EXPECT_FALSE(r.sessions[0].folder.has_value());
    EXPECT_EQ(r.sessions[0].shortFolder(), "");
    const std::unordered_map<int32_t, std::string> members{
        {200, "Claude Code"}, {201, "Claude Code"}, {202, "Claude Code"}, {203, "Claude Code"}, {400, "Codex"}};
    EXPECT_EQ(r.members, members);

    // Busy, then idle once 8 seconds pass without work.
    ps[4].cpu = 2.01;
    Date busy = clock.now();
    EXPECT_TRUE(tracker.sessions(ps, info).sessions[1].working);
    ps[4].cpu = 0;
    clock.advance(7.9);
    EXPECT_TRUE(tracker.sessions(ps, info).sessions[1].working);
    clock.advance(0.1);
    auto idle = tracker.sessions(ps, info).sessions[1];
    EXPECT_FALSE(idle.working);
    EXPECT_EQ(idle.idleSince, busy);

    // A tick without the agent forgets when it was busy.
    EXPECT_TRUE(tracker.sessions({ps[0]}, info).sessions.empty());
    EXPECT_EQ(tracker.sessions(ps, info).sessions[1].idleSince, dateFromUnix(500));
}

TEST(AgentTracker, OrderAndCaching) {
    FakeClock clock;
    test::FakeProcessInfo info;
    info.args[10] = {"node", "/usr/lib/node_modules/@openai/codex/bin/codex.js"};
    info.args[30] = {"codex"};
    std::vector<ProcessSample> ps = {proc(10, 1, "node"), proc(20, 1, "claude"), proc(30, 1, "codex"),
                                     proc(40, 1, "claude")};
    ps[0].started = dateFromUnix(100);
    ps[1].started = dateFromUnix(100);
    ps[2].started = std::nullopt;
    ps[3].started = dateFromUnix(50);
    AgentTracker tracker(clock, me);
    auto r = tracker.sessions(ps, info);
    std::vector<int32_t> order;
    for (const auto& s : r.sessions) order.push_back(s.pid);
    EXPECT_EQ(order, (std::vector<int32_t>{30, 40, 10, 20}));  // no start first; equal starts keep list order
    EXPECT_EQ(info.argumentReads, 2);  // the node's script, and whether the codex is Codex's background server

    // The remembered decisions name the same tools as the first ones.
    auto tools = [](const AgentTracker::Result& res) {
        std::vector<std::pair<int32_t, std::string>> out;
        for (const auto& s : res.sessions) out.emplace_back(s.pid, s.tool);
        return out;
    };
    const auto first = tools(r);
    EXPECT_EQ(tools(tracker.sessions(ps, info)), first);
    EXPECT_EQ(info.argumentReads, 2);  // remembered per pid and start
    ps[0].started = dateFromUnix(900);  // the pid was reused
    info.args[10] = {"node", "server.js"};
    r = tracker.sessions(ps, info);
    EXPECT_EQ(info.argumentReads, 3);
    EXPECT_EQ(r.sessions.size(), 3u);
    EXPECT_EQ(r.members.count(10), 0u);

    EXPECT_TRUE(tracker.sessions({}, info).sessions.empty());
    EXPECT_TRUE(tracker.sessions({}, info).members.empty());
}

TEST(AgentTracker, ATreeRightBelowInitIsSummed) {
    // No ancestor to look at: the session's figures still sum its tree.
    FakeClock clock;
    test::FakeProcessInfo info;
    std::vector<ProcessSample> ps = {proc(1, 0, "systemd", "", 0), proc(50, 1, "claude"), proc(51, 50, "cargo")};
    ps[1].cpu = 1;
    ps[2].cpu = 5;
    ps[2].memory = 7000;
    AgentTracker tracker(clock, me);
    auto r = tracker.sessions(ps, info);
    ASSERT_EQ(r.sessions.size(), 1u);
    EXPECT_DOUBLE_EQ(r.sessions[0].cpu, 6);
    EXPECT_EQ(r.sessions[0].memory, 7000u);
    EXPECT_EQ(r.sessions[0].processCount, 2);
    EXPECT_TRUE(r.sessions[0].working);
}

TEST(AgentTracker, ABusyMachineIsJudgedOnce) {
    // Thousands of script runtimes (a build farm's node workers): each is judged from its arguments once
    // for its life, however many processes the machine holds, and one that has gone is judged afresh
    // when its pid comes back.
    FakeClock clock;
    test::FakeProcessInfo info;
    const std::vector<std::string> worker = {"node", "/srv/build/worker.js"};
    std::vector<ProcessSample> ps = test::running(info, 100, 5000, "node", worker, dateFromUnix(100));
    AgentTracker tracker(clock, me);
    tracker.sessions(ps, info);
    EXPECT_EQ(info.argumentReads, 5000);
    tracker.sessions(ps, info);
    EXPECT_EQ(info.argumentReads, 5000);

    // Half of them end, another half start; then a pid of the first half comes back as Claude Code.
    std::vector<ProcessSample> next(ps.begin(), ps.begin() + 2500);
    for (auto& p : test::running(info, 20000, 2500, "node", worker, dateFromUnix(200))) next.push_back(std::move(p));
    tracker.sessions(next, info);
    EXPECT_EQ(info.argumentReads, 7500);
    ProcessSample back = proc(4000, 1, "node");
    back.started = dateFromUnix(100);  // the same start as before, to the second
    info.args[4000] = {"claude"};
    next.push_back(back);
    auto r = tracker.sessions(next, info);
    EXPECT_EQ(info.argumentReads, 7501);
    ASSERT_EQ(r.sessions.size(), 1u);
    EXPECT_EQ(r.sessions[0].pid, 4000);
}

// A command Codex's server starts, seen inside its exec: the kernel already shows the new program but
// its arguments and environment read empty. It is asked again until they show, and then names its
// conversation, also where its environment was read a moment before its arguments came; what was read
// whole (an MCP server naming none) is not read again.
TEST(AgentTracker, ACodexCommandCaughtInsideExecIsAskedAgain) {
    const std::string server = "/home/u/.codex/packages/app-server-daemon/releases/0.177.3/bin/codex";
    FakeClock clock;
    test::FakeProcessInfo info;
    info.args[30] = {server, "app-server", "--listen", "unix://", "--managed-daemon"};
    info.args[40] = {"python3", "/srv/tools/mcp.py"};
    std::vector<ProcessSample> ps = {proc(30, 1, "codex", server), proc(40, 30, "python3"), proc(41, 30, "sleep")};
    for (ProcessSample& p : ps) p.started = dateFromUnix(100);
    AgentTracker tracker(clock, me);
    auto conversationOf = [&](int32_t pid) -> std::optional<std::string> {
        const auto r = tracker.sessions(ps, info);
        if (r.servers.size() != 1) return std::string("no server");
        for (const CodexWork& w : r.servers[0].work)
            if (w.pid == pid) return w.conversation;
        return std::string("not listed");
    };
    EXPECT_EQ(conversationOf(41), std::nullopt);
    info.args[41] = {"sleep", "600"};
    const std::string id = "019aaaaa-0000-7000-8000-000000000001";
    info.environments[41]["CODEX_THREAD_ID"] = id;
    info.emptyEnvironmentReads[41] = 1;
    EXPECT_EQ(conversationOf(41), id);
    const int reads = info.argumentReads;
    EXPECT_EQ(conversationOf(40), std::nullopt);
    EXPECT_EQ(info.argumentReads, reads);
}

// Codex's server seen inside its exec: its program shows, its arguments, which alone tell it from an
// interface, not yet. Until they show it is neither a window of its own nor its interface's work (nothing
// End… could take for either); then it is judged, as the interface's fork that becomes it and as a
// daemon alike.
TEST(AgentTracker, ACodexServerCaughtInsideExecIsJudgedAgain) {
    const std::string server = "/home/u/.codex/packages/app-server-daemon/releases/0.177.3/bin/codex";
    for (const int32_t parent : {20, 1}) {
        SCOPED_TRACE(parent == 20 ? "started by its interface" : "a daemon of its own");
        FakeClock clock;
        test::FakeProcessInfo info;
        info.args[20] = {"node", "/usr/lib/node_modules/@openai/codex/bin/codex.js"};
        std::vector<ProcessSample> ps = {proc(20, 1, "node"), proc(30, parent, "codex", server)};
        for (ProcessSample& p : ps) p.started = dateFromUnix(100);
        AgentTracker tracker(clock, me);
        const auto inside = tracker.sessions(ps, info);
        EXPECT_TRUE(inside.servers.empty());
        ASSERT_EQ(inside.sessions.size(), 1u) << "the server has no card of its own";
        EXPECT_EQ(inside.sessions[0].pid, 20);
        EXPECT_EQ(inside.sessions[0].pids, (std::vector<int32_t>{20})) << "nor is it its interface's work yet";
        info.args[30] = {server, "app-server", "--listen", "unix://", "--managed-daemon"};
        const auto r = tracker.sessions(ps, info);
        ASSERT_EQ(r.servers.size(), 1u);
        EXPECT_EQ(r.servers[0].pid, 30);
        ASSERT_EQ(r.sessions.size(), 1u);
        EXPECT_EQ(r.sessions[0].pids, (std::vector<int32_t>{20})) << "the server is no work of its interface's";
    }
}

TEST(AgentTracker, AskedAgainAfterExec) {
    // Seen between fork and exec, the process is still a copy of its shell; then it becomes claude
    // under the same pid and start.
    // Either the name or the path tells the new program.
    struct Case {
        std::string name, path;
    } cases[] = {
        {"claude", "/home/u/.local/bin/claude"},
        {"claude", "/usr/bin/bash"},
        {"bash", "/home/u/.local/share/claude/versions/2.0.1"},
    };
    for (const auto& c : cases) {
        FakeClock clock;
        test::FakeProcessInfo info;
        ProcessSample p = proc(10, 1, "bash");
        p.started = dateFromUnix(100);
        AgentTracker tracker(clock, me);
        EXPECT_TRUE(tracker.sessions({p}, info).sessions.empty());
        p.name = c.name;
        p.path = c.path;
        EXPECT_EQ(tracker.sessions({p}, info).sessions.size(), 1u) << c.name << " " << c.path;
    }
}

}  // namespace vt

// Watches real processes of this machine through the process sampler.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

#include "LiveProcess.h"
#include "sampler/AgentTracker.h"
#include "sampler/AppGrouper.h"
#include "sampler/linux/DesktopEntries.h"
#include "sampler/linux/IdentifiedProcesses.h"
#include "sampler/linux/ProcessSamplerInfo.h"
#include "support/StandInCodex.h"
#include "support/TestSupport.h"

namespace vt {

TEST(AgentTrackerLive, AProgramNamedClaudeIsASession) {
    test::TempDir dir;
    std::string claude = dir / "claude";
    std::filesystem::copy_file("/bin/sleep", claude);
    std::filesystem::permissions(claude, std::filesystem::perms::owner_all);
    char real[PATH_MAX];
    ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);

    test::LiveProcess agent({claude, "60"}, dir.path(), /*withChild=*/true);
    ASSERT_GT(agent.pid(), 0);

    IdentifiedProcesses live;
    ProcessSampler& sampler = live.sampler;
    ProcessSamplerInfo& info = live.info;
    AgentTracker tracker;
    std::vector<ProcessSample> ps;
    AgentTracker::Result result;
    int32_t child = 0;
    bool seen = test::waitFor([&] {
        ps = sampler.sample(false, false);
        child = 0;
        for (const auto& p : ps)
            if (p.ppid == agent.pid() && p.name == "sleep") child = p.pid;
        result = tracker.sessions(ps, info);
        return child != 0 && result.members.count(agent.pid()) && std::any_of(ps.begin(), ps.end(), [&](auto& p) {
                   return p.pid == agent.pid() && p.name == "claude";
               });
    });
    ASSERT_TRUE(seen) << "the agent and its child never showed up";
    if (result.members.count(::getpid()))
        GTEST_SKIP() << "these tests run inside a coding agent's process tree";

    int sessions = 0;
    for (const auto& s : result.sessions) {
        if (s.pid != agent.pid()) continue;
        ++sessions;
        EXPECT_EQ(s.tool, "Claude Code");
        EXPECT_EQ(s.folder, std::string(real));
        EXPECT_EQ(s.processCount, 2);
        EXPECT_TRUE(s.started.has_value());
    }
    EXPECT_EQ(sessions, 1);
    EXPECT_EQ(result.members[child], "Claude Code");

    AppGrouper grouper(DesktopEntries::lookup);
    auto rows = grouper.group(ps, info, result.members, CPUStat{}, MemoryStat{}, sampler.hidden());
    const AppUsage* row = nullptr;
    for (const auto& r : rows)
        if (r.id == "agent:Claude Code") row = &r;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, "Claude Code");
    for (int32_t pid : {static_cast<int32_t>(agent.pid()), child})
        EXPECT_NE(std::find(row->pids.begin(), row->pids.end(), pid), row->pids.end()) << pid;
}

namespace {

std::string realPath(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

}  // namespace

// Claude Code as each of its installers lays it out: a copy of a small program under the installer's file
// names, started the way its launcher starts it, beside the hidden link-handler entry that Claude Code
// writes at start-up (a URL-scheme handler whose Exec is its own program).
TEST(AgentTrackerLive, ClaudeCodeAsItIsInstalled) {
    namespace fs = std::filesystem;
    struct Layout {
        const char* what;
        const char* program;  // under the home: the file the kernel runs
        const char* copyOf;
        const char* link;     // under the home: the launcher's link to it; "" to run the program itself
        const char* script;   // under the home: the script a runtime is given; "" for none
    } layouts[] = {
        {"npm's native build behind .bin/claude", "project/node_modules/@anthropic-ai/claude-code/bin/claude.exe",
         "/bin/sleep", "project/node_modules/.bin/claude", ""},
        {"the native installer's versioned file", ".local/share/claude/versions/2.1.346", "/bin/sleep",
         ".local/bin/claude", ""},
        // node under a version manager, its global packages beside it; `cat` stays blocked on the FIFO
        {"an older npm package run by node", ".nvm/versions/node/v20.11.0/bin/node", "/bin/cat", "",
         ".nvm/versions/node/v20.11.0/lib/node_modules/@anthropic-ai/claude-code/cli.js"},
        {"plain claude", "tools/claude", "/bin/sleep", "", ""},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.what);
        test::TempDir dir;
        const std::string home = realPath(dir.path());
        test::ScopedEnv homeVar("HOME", home.c_str()), dataHome("XDG_DATA_HOME", (home + "/.local/share").c_str()),
            dataDirs("XDG_DATA_DIRS", (home + "/no-system-data").c_str());
        const std::string program = home + "/" + layout.program;
        fs::create_directories(fs::path(program).parent_path());
        fs::copy_file(layout.copyOf, program);
        fs::permissions(program, fs::perms::owner_all);
        std::vector<std::string> argv{program, "60"};
        if (*layout.link) {
            const std::string link = home + "/" + layout.link;
            fs::create_directories(fs::path(link).parent_path());
            fs::create_symlink(fs::relative(program, fs::path(link).parent_path()), link);
            argv[0] = link;
        }
        if (*layout.script) {
            const std::string script = home + "/" + layout.script;
            fs::create_directories(fs::path(script).parent_path());
            ASSERT_EQ(::mkfifo(script.c_str(), 0600), 0);
            argv[1] = script;
        }
        fs::create_directories(home + "/.local/share/applications");
        std::ofstream(home + "/.local/share/applications/claude-code-url-handler.desktop")
            << "[Desktop Entry]\nName=Claude Code URL Handler\nComment=Handle claude-cli:// deep links for Claude Code\n"
            << "Exec=\"" << program << "\" --handle-uri %u\nType=Application\nNoDisplay=true\n"
            << "MimeType=x-scheme-handler/claude-cli\n";
        fs::create_directories(home + "/project");

        test::LiveProcess agent(argv, home + "/project", /*withChild=*/true);
        ASSERT_GT(agent.pid(), 0);
        IdentifiedProcesses live;
        AgentTracker tracker;
        std::vector<ProcessSample> ps;
        AgentTracker::Result result;
        int32_t child = 0;
        bool seen = test::waitFor([&] {
            ps = live.sampler.sample(false, false);
            child = 0;
            bool ran = false;
            for (const auto& p : ps) {
                if (p.ppid == agent.pid() && p.name == "sleep") child = p.pid;
                if (p.pid == agent.pid() && p.path == program) ran = true;
            }
            result = tracker.sessions(ps, live.info);
            // A sample can catch the program inside exec, its new name showing but not yet its command
            // line; the tracker judges it again on the next sample, so the wait is for that judgement too.
            return child != 0 && ran && result.members.count(agent.pid());
        });
        ASSERT_TRUE(seen) << "the program, its child or its judgement never showed up";
        if (result.members.count(::getpid())) GTEST_SKIP() << "these tests run inside a coding agent's process tree";

        const AgentSession* session = nullptr;
        for (const auto& s : result.sessions)
            if (s.pid == agent.pid()) session = &s;
        ASSERT_NE(session, nullptr) << "no session for the running Claude Code";
        EXPECT_EQ(session->tool, "Claude Code");
        EXPECT_EQ(session->folder, home + "/project");
        EXPECT_EQ(session->processCount, 2);
        EXPECT_GT(session->memory, 0u);
        EXPECT_EQ(result.members[child], "Claude Code");

        AppGrouper grouper(DesktopEntries::lookup);
        auto rows = grouper.group(ps, live.info, result.members, CPUStat{}, MemoryStat{}, live.sampler.hidden());
        std::map<int32_t, const AppUsage*> rowOf;
        for (const auto& r : rows)
            for (int32_t pid : r.pids) rowOf[pid] = &r;
        for (int32_t pid : {static_cast<int32_t>(agent.pid()), child}) {
            ASSERT_TRUE(rowOf[pid]) << pid;
            EXPECT_EQ(rowOf[pid]->id, "agent:Claude Code");
            EXPECT_EQ(rowOf[pid]->name.find("URL Handler"), std::string::npos) << rowOf[pid]->id;
        }
    }
}

// An idle Codex interface whose own app-server keeps a core busy: the server is Codex's, so it stays in
// the tool's app, but it is not the session's work.
TEST(AgentTrackerLive, ACodexsOwnServerIsNotItsSessionsWork) {
    test::TempDir dir;
    const std::string folder = realPath(dir.path());
    test::StandInCodex codex(folder);
    ASSERT_GT(codex.server(), 0) << "the interface never started its server";

    IdentifiedProcesses live;
    AgentTracker tracker;
    std::vector<ProcessSample> ps;
    AgentTracker::Result result;
    // Until the server's work shows: a process's CPU is known from its second sample on.
    bool seen = test::waitFor([&] {
        ps = live.sampler.sample(false, false);
        result = tracker.sessions(ps, live.info);
        return std::any_of(ps.begin(), ps.end(), [&](const ProcessSample& p) {
            return p.pid == codex.server() && p.ppid == codex.pid() && p.cpu > 20;
        });
    });
    ASSERT_TRUE(seen) << "the server never showed up busy";
    if (result.members.count(::getpid())) GTEST_SKIP() << "these tests run inside a coding agent's process tree";

    const AgentSession* session = sessionHolding(result.sessions, codex.pid());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->pid, codex.pid());
    EXPECT_EQ(session->tool, "Codex");
    EXPECT_EQ(session->folder, folder);
    EXPECT_LT(session->cpu, 4);
    EXPECT_FALSE(session->working);
    EXPECT_EQ(session->processCount, 1);
    EXPECT_EQ(session->pids, std::vector<int32_t>{codex.pid()});
    EXPECT_EQ(session->apart, std::vector<int32_t>{codex.server()});
    EXPECT_EQ(sessionHolding(result.sessions, codex.server()), nullptr);  // no session of its own either
    EXPECT_EQ(result.members[codex.server()], "Codex");
}

}  // namespace vt

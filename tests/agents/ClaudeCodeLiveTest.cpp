// The real Claude Code (the npm package scripts/clients installs), started offline on a terminal in a
// temporary home, as the probe sees it: a session with its pid and memory, and a live card with its
// process tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TempHome.h"
#include "TerminalProcess.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/RunTool.h"
#include "sampler/AgentTracker.h"
#include "sampler/LiveProcess.h"
#include "sampler/linux/IdentifiedProcesses.h"

namespace vt {
namespace {

const std::string kClaude = VT_CLAUDE_CODE;

std::string realPath(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

Json probe(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    ToolOptions options;
    options.deadline = test::patienceSpan;
    options.environment = env;
    auto r = runTool(test::built("vantory-probe"), args, options);
    EXPECT_TRUE(r && r->exitStatus == 0) << (r ? r->err : "vantory-probe did not start");
    auto j = r ? json::parse(r->out) : std::nullopt;
    EXPECT_TRUE(j) << (r ? r->out : "");
    return j.value_or(Json::object());
}

bool insideAnAgent() {
    IdentifiedProcesses live;
    AgentTracker tracker;
    return tracker.sessions(live.sampler.sample(false, false), live.info).members.count(::getpid()) > 0;
}

}  // namespace

TEST(ClaudeCodeLive, TheProbeSeesARealClaudeCodeWithItsProcesses) {
    ASSERT_TRUE(exists(kClaude)) << "Claude Code is not installed at " << kClaude
                                 << ": run scripts/clients (scripts/deps and make test run it)";
    if (insideAnAgent()) GTEST_SKIP() << "these tests run inside a coding agent's process tree";
    test::TempHome temp;
    const std::string home = realPath(temp.dir.path()), project = home + "/project", tmp = home + "/tmp";
    std::filesystem::create_directories(project);
    std::filesystem::create_directories(tmp);
    // Onboarding done and the folder trusted, so it opens its prompt and waits there; every connection
    // goes to a closed port, so it stays offline.
    std::ofstream(home + "/.claude.json") << R"({"hasCompletedOnboarding":true,"theme":"dark","projects":{")" << project
                                          << R"(":{"hasTrustDialogAccepted":true}}})";
    const std::vector<std::string> env = {
        "HOME=" + home, "PATH=/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8", "TMPDIR=" + tmp,
        "DISABLE_AUTOUPDATER=1", "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1", "DISABLE_TELEMETRY=1",
        "HTTPS_PROXY=http://127.0.0.1:9", "HTTP_PROXY=http://127.0.0.1:9"};

    test::TerminalProcess claude({kClaude}, project, env);
    ASSERT_GT(claude.pid(), 0);
    const std::string sessionFile = home + "/.claude/sessions/" + std::to_string(claude.pid()) + ".json";
    ASSERT_TRUE(test::waitFor([&] { return exists(sessionFile); }))
        << "Claude Code wrote no session file for its pid " << claude.pid();
    // The link handler entry Claude Code writes for itself where the desktop has the tools for it; written
    // here the same way where it did not.
    const std::string handler = home + "/.local/share/applications/claude-code-url-handler.desktop";
    if (!exists(handler)) {
        std::filesystem::create_directories(home + "/.local/share/applications");
        std::ofstream(handler) << "[Desktop Entry]\nName=Claude Code URL Handler\n"
                               << "Comment=Handle claude-cli:// deep links for Claude Code\n"
                               << "Exec=\"" << realPath(kClaude) << "\" --handle-uri %u\nType=Application\n"
                               << "NoDisplay=true\nMimeType=x-scheme-handler/claude-cli\n";
    }

    std::vector<std::string> probeEnv = env;
    probeEnv.push_back("XDG_DATA_HOME=" + home + "/.local/share");
    Json sample = probe({"--once", "--json", "--interval", "0.3"}, probeEnv);
    const Json* session = nullptr;
    for (const Json& a : sample["agents"])
        if (a["pid"] == claude.pid()) session = &a;
    ASSERT_NE(session, nullptr) << json::dump(sample["agents"]);
    EXPECT_EQ((*session)["tool"], "Claude Code");
    EXPECT_EQ((*session)["folder"], project);
    EXPECT_GT((*session)["memory"].get<uint64_t>(), 10u << 20);  // a real runtime, not a stub
    EXPECT_GE((*session)["processCount"].get<int>(), 1);
    for (const Json& app : sample["apps"]) {
        EXPECT_EQ(app["name"].get<std::string>().find("URL Handler"), std::string::npos) << app["id"];
        const auto& pids = app["pids"];
        if (std::find(pids.begin(), pids.end(), Json(claude.pid())) != pids.end()) {
            EXPECT_EQ(app["id"], "agent:Claude Code");
        }
    }

    Json agents = probe({"--agents", "--json"}, probeEnv);
    const Json* card = nullptr;
    for (const Json& c : agents["claude"])
        if (c["pid"] == claude.pid()) card = &c;
    ASSERT_NE(card, nullptr) << json::dump(agents["claude"]);
    EXPECT_EQ((*card)["live"], true);
    EXPECT_GE((*card)["processCount"].get<int>(), 1);
    EXPECT_GT((*card)["memory"].get<uint64_t>(), 10u << 20);
}

}  // namespace vt

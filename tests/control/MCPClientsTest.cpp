// Real MCP clients against `vantory --mcp`: the official TypeScript SDK's client, the MCP Inspector's
// command line and Claude Code itself, installed at pinned versions by scripts/clients (make test runs
// it). Behind the mode, in the temporary home the clients run in, the headless harness answers every tool
// from the live state, so each call goes the whole way: MCP, the control socket, the application state.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "Harness.h"
#include "Peer.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/PlatformWords.h"
#include "base/RunTool.h"
#include "base/SupportFolder.h"
#include "sampler/LiveProcess.h"

namespace vt {
namespace {

using namespace std::chrono_literals;

const std::string kClients = VT_MCP_CLIENTS;

// Fails the test (never skips it) when the clients are not installed.
bool clientsInstalled() {
    bool installed = exists(kClients + "/node_modules/@modelcontextprotocol/sdk/package.json") &&
                     exists(kClients + "/node_modules/.bin/mcp-inspector") &&
                     exists(kClients + "/node_modules/.bin/claude");
    EXPECT_TRUE(installed) << "the MCP test clients are not installed in " << kClients
                           << "/node_modules: run scripts/clients (scripts/deps and make test run it)";
    return installed;
}

// The running application as the clients reach it: the headless harness, whose control socket answers
// from the real sampler, history, agents monitor and state, in the home the clients run in.
struct RunningApp : test::Harness {
    RunningApp() { EXPECT_TRUE(ready) << readFile(output).value_or(""); }
};

ToolResult run(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    ToolOptions options;
    // A client's run starts node and the --mcp mode: two starts a busy machine is given the patience for.
    options.deadline = 2 * test::patienceSpan;
    options.workingFolder = folder;
    auto r = runTool(program, args, options);
    EXPECT_TRUE(r) << program;
    return r.value_or(ToolResult{});
}

TEST(MCPClients, TheOfficialSDKClient) {
    if (!clientsInstalled()) return;
    // The app asked about by name is this test's own: a program of a name no other runs (within the
    // kernel's fifteen characters), below a shell that keeps it from joining this test's own row.
    test::TempDir dir;
    const std::string name = "sdkprobe" + std::to_string(::getpid() % 100000);
    const std::string program = dir / name;
    std::filesystem::copy_file("/bin/sleep", program);
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    test::LiveProcess running({"/bin/sh", "-c", "\"$0\" 600; :", program}, dir.path());
    ASSERT_GT(running.pid(), 0);
    RunningApp app;
    test::Peer peer(app.socket());
    ASSERT_TRUE(test::waitFor([&] {
        return peer.ask({{"tool", "get_app"}, {"args", {{"name", name}}}}).value("ok", false);
    })) << "the harness never saw " << name;
    auto r = run("/usr/bin/env", {"node", kClients + "/sdk-client.mjs", VANTORY_EXECUTABLE, name}, kClients);
    ASSERT_EQ(r.exitStatus, 0) << r.err << r.out;
    auto answers = json::parse(r.out);
    ASSERT_TRUE(answers) << r.out;
    EXPECT_EQ(answers->at("no_such_tool"), Json({{"isError", true}, {"text", "Unknown tool no_such_tool."}}));
    auto status = json::parse(answers->at("status").at("text").get<std::string>());
    ASSERT_TRUE(status) << r.out;
    EXPECT_EQ(status->value("cores", 0), ::sysconf(_SC_NPROCESSORS_ONLN)) << *status;
    auto history = json::parse(answers->at("history").at("text").get<std::string>());
    ASSERT_TRUE(history) << r.out;
    EXPECT_EQ(history->value("span", ""), "1 h");
    // Asked of the test's app: the person is asked (nothing quits; the answer is a JSON text, in quotes),
    // or, where the tests run as a system user, the app is not one that may be quit.
    const Json& quit = answers->at("quit_app");
    const std::string text = quit.value("text", "");
    if (quit.value("isError", true))
        EXPECT_NE(text.find(" can't be quit from Vantory (it belongs to " + std::string(platform::system)),
                  std::string::npos)
            << text;
    else EXPECT_TRUE(text.starts_with("\"Asked the person in Vantory's window whether to quit ")) << text;
}

TEST(MCPClients, TheInspectorCommandLine) {
    if (!clientsInstalled()) return;
    RunningApp app;
    std::string inspector = kClients + "/node_modules/.bin/mcp-inspector";
    auto list = run(inspector, {"--cli", VANTORY_EXECUTABLE, "--mcp", "--method", "tools/list"}, app.home.dir.path());
    ASSERT_EQ(list.exitStatus, 0) << list.err << list.out;
    auto listed = json::parse(list.out);
    ASSERT_TRUE(listed) << list.out;
    std::vector<std::string> names;
    for (const auto& t : listed->at("tools")) names.push_back(t.at("name"));
    EXPECT_EQ(names, (std::vector<std::string>{"status", "list_apps", "get_app", "history", "agents", "alerts",
                                               "quit_app"}));

    // The argument goes through as the agent wrote it: "1h" comes back as the span it names.
    auto call = run(inspector,
                    {"--cli", VANTORY_EXECUTABLE, "--mcp", "--method", "tools/call", "--tool-name", "history",
                     "--tool-arg", "metric=memory", "--tool-arg", "span=1h"},
                    app.home.dir.path());
    ASSERT_EQ(call.exitStatus, 0) << call.err << call.out;
    auto called = json::parse(call.out);
    ASSERT_TRUE(called) << call.out;
    EXPECT_EQ(called->value("isError", true), false) << call.out;
    auto history = json::parse(called->at("content")[0].at("text").get<std::string>());
    ASSERT_TRUE(history) << call.out;
    EXPECT_EQ(history->value("metric", ""), "memory");
    EXPECT_EQ(history->value("span", ""), "1 h");
}

TEST(MCPClients, ClaudeCodeAddsAndConnectsIt) {
    if (!clientsInstalled()) return;
    RunningApp app;
    std::string claude = kClients + "/node_modules/.bin/claude";
    std::string project = app.home.dir / "project";
    ASSERT_TRUE(makeFolders(project));
    test::ScopedEnv updater("DISABLE_AUTOUPDATER", "1"), traffic("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
    auto add = run(claude, {"mcp", "add", "vantory", "--", VANTORY_EXECUTABLE, "--mcp"}, project);
    ASSERT_EQ(add.exitStatus, 0) << add.err << add.out;
    auto list = run(claude, {"mcp", "list"}, project);
    ASSERT_EQ(list.exitStatus, 0) << list.err << list.out;
    EXPECT_NE(list.out.find(std::string("vantory: ") + VANTORY_EXECUTABLE + " --mcp - ✔ Connected"), std::string::npos)
        << list.out;
}

}  // namespace
}  // namespace vt

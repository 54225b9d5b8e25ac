// Real MCP clients against `vantory --mcp`: the official TypeScript SDK's client, the MCP Inspector's
// command line and Claude Code itself, installed at pinned versions by scripts/clients (make test runs
// it). Behind the mode, in the temporary home the clients run in, a control server answers every tool.
#include <gtest/gtest.h>

#include "agents/TempHome.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/RunTool.h"
#include "base/SupportFolder.h"
#include "control/FakeControlServer.h"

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

// The running application as the clients reach it: a control server in the home's support folder that
// answers each tool the way the application shapes its replies.
struct RunningApp {
    test::TempHome home;
    std::unique_ptr<test::FakeControlServer> server;

    RunningApp() {
        EXPECT_TRUE(ensureSupportFolder());
        server = std::make_unique<test::FakeControlServer>(home.support() + "/control.sock", [](const std::string& line) {
            auto request = json::parse(line);
            std::string tool = request ? json::string(*request, "tool").value_or("") : "";
            Json reply = {{"ok", true}};
            if (tool == "status") reply["result"] = {{"cpu", {{"percent", 12.3}}}, {"top", Json::array()}};
            else if (tool == "list_apps") reply["result"] = Json::array({{{"name", "Files"}, {"cpu_percent_of_one_core", 1.5}}});
            else if (tool == "get_app") reply["result"] = {{"name", "Files"}, {"processes", Json::array()}};
            else if (tool == "history") reply["result"] = {{"metric", "cpu"}, {"points", Json::array()}};
            else if (tool == "agents") reply["result"] = {{"sessions", Json::array()}};
            else if (tool == "alerts") reply["result"] = Json::array();
            else if (tool == "quit_app")
                reply["result"] = "Asked the person in Vantory's window whether to quit Files. Nothing has quit yet; "
                                  "it quits only if they confirm.";
            else reply = {{"ok", false}, {"error", "Unknown tool " + tool + "."}};
            return test::replyWith(json::dump(reply) + "\n");
        });
        EXPECT_TRUE(server->ok());
    }
};

ToolResult run(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    ToolOptions options;
    options.deadline = 120s;
    options.workingFolder = folder;
    auto r = runTool(program, args, options);
    EXPECT_TRUE(r) << program;
    return r.value_or(ToolResult{});
}

TEST(MCPClients, TheOfficialSDKClient) {
    if (!clientsInstalled()) return;
    RunningApp app;
    auto r = run("/usr/bin/env", {"node", kClients + "/sdk-client.mjs", VANTORY_EXECUTABLE}, kClients);
    ASSERT_EQ(r.exitStatus, 0) << r.err << r.out;
    auto answers = json::parse(r.out);
    ASSERT_TRUE(answers) << r.out;
    EXPECT_EQ(answers->at("no_such_tool"), Json({{"isError", true}, {"text", "Unknown tool no_such_tool."}}));
    EXPECT_EQ(json::parse(answers->at("status").at("text").get<std::string>()),
              Json({{"cpu", {{"percent", 12.3}}}, {"top", Json::array()}}));
    EXPECT_EQ(answers->at("quit_app").at("isError"), false);
    EXPECT_EQ(app.server->requests().size(), 8u);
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

    auto call = run(inspector,
                    {"--cli", VANTORY_EXECUTABLE, "--mcp", "--method", "tools/call", "--tool-name", "get_app",
                     "--tool-arg", "name=Files"},
                    app.home.dir.path());
    ASSERT_EQ(call.exitStatus, 0) << call.err << call.out;
    auto called = json::parse(call.out);
    ASSERT_TRUE(called) << call.out;
    EXPECT_EQ(called->value("isError", true), false) << call.out;
    EXPECT_EQ(json::parse(called->at("content")[0].at("text").get<std::string>())->at("name"), "Files");
    auto requests = app.server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(json::parse(requests[0]), Json({{"tool", "get_app"}, {"args", {{"name", "Files"}}}}));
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

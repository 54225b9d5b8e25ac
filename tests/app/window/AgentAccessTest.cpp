// Agent access in the running shell: the control socket is there from the launch while the setting is
// on, answers an agent that goes through `vantory --mcp` from the application state, goes when the
// settings page's switch is turned off, comes back when it is turned on, and never outlives the stop.
#include <gtest/gtest.h>

#include <QWidget>
#include <sys/stat.h>
#include <chrono>
#include <future>

#include "base/Files.h"
#include "base/SupportFolder.h"
#include "base/Json.h"
#include "base/RunTool.h"
#include "control/MCP.h"
#include "ui/kit/Buttons.h"
#include "ui/pages/settings/SettingsPage.h"
#include "window/ShellFixture.h"

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::Shell;

std::string controlSocket(const Shell& shell) { return shell.dir / "data/Vantory/control.sock"; }

// Waits for `work` on another thread while this thread runs the event loop that answers it (the
// application's main-thread requests are served here). The work's own deadline ends the wait.
template <typename Work>
auto whileServing(Work work) {
    auto answer = std::async(std::launch::async, std::move(work));
    while (answer.wait_for(0s) != std::future_status::ready) QTest::qWait(10);
    return answer.get();
}

// The agent's side: `vantory --mcp` in the shell's home asked for `status` once, as a client does after
// the handshake. The text of the tool's answer, or absent when the mode gave none or an error.
std::optional<std::string> statusThroughTheMode(const Shell& shell) {
    ToolOptions options;
    options.deadline = test::patienceSpan;
    options.environment = std::vector<std::string>{"HOME=" + shell.dir.path(), "XDG_DATA_HOME=" + (shell.dir / "data"),
                                                   "XDG_CONFIG_HOME=" + (shell.dir / "config"), "PATH=/usr/bin:/bin"};
    options.input =
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2025-06-18\"}}\n"
        "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
        "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"status\"}}\n";
    auto r = whileServing([&] { return runTool(VANTORY_EXECUTABLE, {"--mcp"}, options); });
    if (!r || r->exitStatus != 0) return std::nullopt;
    const auto lines = split(r->out, '\n');
    if (lines.size() < 2) return std::nullopt;
    const auto called = json::parse(lines[1]);
    if (!called || !called->contains("result")) return std::nullopt;
    const Json& result = called->at("result");
    if (result.value("isError", true)) return std::nullopt;
    return result.at("content")[0].at("text").get<std::string>();
}

// The switch as the person finds it: the settings page in the window, clicked. The page has no meta-object
// of its own, so it is told from the window's other widgets by its C++ type.
void clickAgentAccess(Shell& shell) {
    shell.model->setPage(Page::settings());
    ui::SettingsPage* page = nullptr;
    for (QWidget* w : shell.window()->findChildren<QWidget*>())
        if (auto* p = dynamic_cast<ui::SettingsPage*>(w)) page = p;
    ASSERT_NE(page, nullptr);
    ui::SquareSwitch* toggle = page->agentAccess();
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
}

TEST(AgentAccess, TheControlSocketFollowsTheSettingsSwitchAndEndsWithTheStop) {
    Shell shell({{"mcp", "true"}});
    shell.launch();
    shell.model->setShowWelcome(false);
    const std::string socket = controlSocket(shell);
    EXPECT_TRUE(exists(socket)) << "on at launch: listening once the launch returns";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.model->hasData(); }, vt::test::patienceMs));
    std::optional<std::string> status = statusThroughTheMode(shell);
    ASSERT_TRUE(status);
    const auto figures = json::parse(*status);
    ASSERT_TRUE(figures) << *status;
    EXPECT_TRUE(figures->contains("summary")) << *status;

    clickAgentAccess(shell);
    EXPECT_FALSE(shell.model->mcpEnabled());
    EXPECT_EQ(shell.setting("mcp"), "false");
    EXPECT_FALSE(exists(socket));
    // Nothing answers now (the call would start the application, so it is asked not to).
    MCP::CallOptions direct;
    direct.socketPath = socket;
    direct.attempts = 0;
    direct.launch = [] { return -1; };
    EXPECT_EQ(MCP::call("status", Json::object(), direct).text, MCP::kNotRunning);

    clickAgentAccess(shell);
    EXPECT_TRUE(shell.model->mcpEnabled());
    EXPECT_TRUE(exists(socket));
    EXPECT_TRUE(statusThroughTheMode(shell));

    shell.delegate->stop();
    EXPECT_FALSE(exists(socket));
}

// Something left in the socket's place keeps agent access from listening: the switch stays on, the AI
// agents row says what is in the way, and the thing stays where it is.
TEST(AgentAccess, SomethingInTheSocketsPlaceIsShownOnTheSettingsRow) {
    Shell shell({{"mcp", "true"}});
    const std::string socket = controlSocket(shell);
    ASSERT_TRUE(makeFolders(shell.dir / "data/Vantory", 0700));
    ASSERT_EQ(::mkfifo(socket.c_str(), 0600), 0);
    shell.launch();
    shell.model->setShowWelcome(false);
    EXPECT_TRUE(shell.model->mcpEnabled());
    ASSERT_TRUE(shell.model->agentAccessTrouble());
    EXPECT_NE(shell.model->agentAccessTrouble()->find(socket + " isn't its socket"), std::string::npos);

    shell.model->setPage(Page::settings());
    ui::SettingsPage* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : shell.window()->findChildren<QWidget*>())
            if (auto* p = dynamic_cast<ui::SettingsPage*>(w)) page = p;
        return page != nullptr;
    }, vt::test::patienceMs));
    EXPECT_EQ(page->agentRow()->note(), QString::fromStdString(*shell.model->agentAccessTrouble()));

    struct stat st{};
    ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // Turned off, the row says what agents could do again.
    clickAgentAccess(shell);
    EXPECT_EQ(shell.model->agentAccessTrouble(), std::nullopt);
}

TEST(AgentAccess, OffAtLaunchOpensNoSocket) {
    Shell shell({{"mcp", "false"}});
    shell.launch();
    EXPECT_FALSE(exists(controlSocket(shell)));
}

}  // namespace
}  // namespace vt

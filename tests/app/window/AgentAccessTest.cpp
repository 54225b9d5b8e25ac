// Agent access in the running shell: the control socket is there from the launch while the setting is
// on, answers an agent from the application state, goes when the setting is turned off, comes back when
// it is turned on, and never outlives the stop.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "base/Files.h"
#include "base/Json.h"
#include "control/MCP.h"
#include "window/ShellFixture.h"

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::Shell;

std::string controlSocket(const Shell& shell) { return shell.dir / "data/Vantory/control.sock"; }

// One tool call made on another thread, as an agent's arrives, while this thread runs the event loop
// that answers it. Nothing is started when no socket answers.
MCP::CallResult ask(const std::string& socket, const std::string& tool) {
    MCP::CallOptions options;
    options.socketPath = socket;
    options.timeout = 10s;
    options.attempts = 0;
    options.launch = [] {};
    auto answer = std::async(std::launch::async, [&] { return MCP::call(tool, Json::object(), options); });
    // The call's own time-out ends the wait at the latest.
    while (answer.wait_for(0s) != std::future_status::ready) QTest::qWait(10);
    return answer.get();
}

TEST(AgentAccess, TheControlSocketFollowsTheSettingAndEndsWithTheStop) {
    Shell shell({{"mcp", "true"}});
    shell.launch();
    const std::string socket = controlSocket(shell);
    EXPECT_TRUE(exists(socket)) << "on at launch: listening once the launch returns";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.model->hasData(); }, 10000));
    MCP::CallResult status = ask(socket, "status");
    EXPECT_TRUE(status.ok) << status.text;
    EXPECT_NE(status.text.find("\"summary\""), std::string::npos) << status.text;

    shell.model->setMcpEnabled(false);
    EXPECT_FALSE(exists(socket));
    EXPECT_EQ(ask(socket, "status").text, MCP::kNotRunning);

    shell.model->setMcpEnabled(true);
    EXPECT_TRUE(exists(socket));
    EXPECT_TRUE(ask(socket, "status").ok);

    shell.delegate->stop();
    EXPECT_FALSE(exists(socket));
}

TEST(AgentAccess, OffAtLaunchOpensNoSocket) {
    Shell shell({{"mcp", "false"}});
    shell.launch();
    EXPECT_FALSE(exists(controlSocket(shell)));
}

}  // namespace
}  // namespace vt

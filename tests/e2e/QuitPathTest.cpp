// The quit path without a person (VANTORY_TEST_QUIT): the program reports the app of that name on
// standard error and quits it, by SIGTERM, or by SIGKILL when forced; an unknown name is reported as not
// found. The app is a helper started under a name of its own for each case, both run as an ordinary user
// (E2eRun.h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "E2eRun.h"
#include "base/RunTool.h"

namespace vt::test {
namespace {

struct QuitCase {
    const char* name;
    bool ignoresTerm;
    const char* suffix;  // after the helper's name in VANTORY_TEST_QUIT
    int endedBy;         // the signal that ends the helper; 0: it is left running
    bool known = true;
};

class QuitPath : public testing::TestWithParam<QuitCase> {};

TEST_P(QuitPath, TheNamedAppIsReportedAndQuit) {
    const QuitCase& c = GetParam();
    E2eHome home;
    ASSERT_TRUE(home.prepare({}));
    QuitHelper app(home, c.name, c.ignoresTerm);
    ASSERT_TRUE(app.ok());
    const std::string& name = app.name();

    const std::string asked = (c.known ? name : "vt-nobody-" + std::to_string(::getpid())) + c.suffix;
    // The quit runs 6 s after launch; the picture 3 s later ends the program in order.
    ToolOptions options;
    options.deadline = std::chrono::seconds(9) + vt::test::patienceSpan;
    options.environment = home.environment({"VANTORY_TEST_QUIT=" + asked, "VANTORY_SHOT=" + (home.dir / "end.png"),
                                            "VANTORY_SHOT_DELAY=9", "VANTORY_SHOT_QUIT=1"});
    std::vector<std::string> command = asUser({kExecutable});
    auto run = runTool(command.front(), {command.begin() + 1, command.end()}, options);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitStatus, 0) << run->err;

    if (!c.known) {
        EXPECT_NE(run->err.find("test-quit: vt-nobody-" + std::to_string(::getpid()) + " not found\n"), std::string::npos)
            << run->err;
        EXPECT_TRUE(app.running());
        return;
    }
    const std::string line = "test-quit: " + name + " pids [" + std::to_string(app.pid()) + "] canQuit true\n";
    EXPECT_NE(run->err.find(line), std::string::npos) << run->err;
    // The shell reports how its child ended: 128 + the signal.
    EXPECT_EQ(app.waitExit(vt::test::patience), 128 + c.endedBy);
}

INSTANTIATE_TEST_SUITE_P(Helper, QuitPath,
                         testing::Values(QuitCase{"term", false, "", SIGTERM},
                                         QuitCase{"force", true, ":force", SIGKILL},
                                         QuitCase{"unknown", false, "", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vt::test

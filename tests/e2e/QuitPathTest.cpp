// The quit path without a person (VANTORY_TEST_QUIT): the program reports the app of that name on
// standard error and quits it, by SIGTERM, or by SIGKILL when forced; an unknown name is reported as not
// found. The app is a helper started under a name of its own for each case. A process of a system user
// may not be quit, so when the tests run as root the program and the helper run under an ordinary user
// id of their own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <cstdlib>

#include "E2eRun.h"
#include "base/Files.h"
#include "base/RunTool.h"
#include "support/Services.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOrdinaryUser = 4242;

// Runs `command` as the ordinary user when the tests run as root.
std::vector<std::string> asUser(std::vector<std::string> command) {
    if (::getuid() != 0) return command;
    std::vector<std::string> out{"/usr/bin/setpriv", "--reuid=" + std::to_string(kOrdinaryUser),
                                 "--regid=" + std::to_string(kOrdinaryUser), "--clear-groups", "--"};
    out.insert(out.end(), command.begin(), command.end());
    return out;
}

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
    // Unique per run, so no other process on the machine carries the name.
    const std::string name = "vt-quit-" + std::to_string(::getpid()) + "-" + c.name;
    const std::string helper = home.dir / name;
    fs::copy_file(kQuitHelper, helper);
    ::chmod(helper.c_str(), 0755);
    if (::getuid() == 0)
        for (const auto& entry : fs::recursive_directory_iterator(home.dir.path()))
            (void)!::chown(entry.path().c_str(), kOrdinaryUser, kOrdinaryUser);
    (void)!::chown(home.dir.path().c_str(), kOrdinaryUser, kOrdinaryUser);

    // Started by a shell that stays, so the helper is an app of its own rather than part of this test.
    std::vector<std::string> start = asUser({"/bin/sh", "-c", "\"$0\" \"$@\"; exit $?", helper});
    if (c.ignoresTerm) start.push_back("--ignore-term");
    const std::string ready = home.dir / "ready";
    BackgroundProcess app(start.front(), {start.begin() + 1, start.end()}, {}, ready);
    ASSERT_TRUE(waitFor(10, [&] { return readFile(ready).value_or("").find('\n') != std::string::npos; }));
    const int helperPid = std::atoi(readFile(ready)->substr(6).c_str());
    ASSERT_GT(helperPid, 1);
    // Whatever the case did, the helper goes with the test.
    struct Reap {
        int pid;
        ~Reap() { ::kill(pid, SIGKILL); }
    } reap{helperPid};

    const std::string asked = (c.known ? name : "vt-nobody-" + std::to_string(::getpid())) + c.suffix;
    // The quit runs 6 s after launch; the picture 3 s later ends the program in order.
    ToolOptions options;
    options.deadline = std::chrono::seconds(60);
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
    const std::string line = "test-quit: " + name + " pids [" + std::to_string(helperPid) + "] canQuit true\n";
    EXPECT_NE(run->err.find(line), std::string::npos) << run->err;
    // The shell reports how its child ended: 128 + the signal.
    EXPECT_EQ(app.waitExit(10), 128 + c.endedBy);
}

INSTANTIATE_TEST_SUITE_P(Helper, QuitPath,
                         testing::Values(QuitCase{"term", false, "", SIGTERM},
                                         QuitCase{"force", true, ":force", SIGKILL},
                                         QuitCase{"unknown", false, "", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vt::test

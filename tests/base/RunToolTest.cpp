#include "base/RunTool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "base/Files.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;

namespace vt {

TEST(RunTool, PassesArgumentsWithoutAShell) {
    auto r = runTool("/bin/echo", {"a b", "$HOME", ";", "|"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->exitStatus, 0);
    EXPECT_EQ(r->out, "a b $HOME ; |\n");
    EXPECT_FALSE(r->timedOut);
}

TEST(RunTool, RefusesRelativePathsAndMissingTools) {
    EXPECT_FALSE(runTool("echo", {"x"}));
    EXPECT_FALSE(runTool("/nonexistent/tool", {}));
}

TEST(RunTool, ReportsExitCodesAndSignals) {
    EXPECT_EQ(runTool("/bin/sh", {"-c", "exit 3"})->exitStatus, 3);
    EXPECT_EQ(runTool("/bin/sh", {"-c", "kill -TERM $$"})->exitStatus, 128 + SIGTERM);
    auto r = runTool("/bin/sh", {"-c", "echo oops >&2"});
    EXPECT_EQ(r->err, "oops\n");
}

TEST(RunTool, FeedsLargeInputWhileDrainingLargeOutput) {
    // cat echoes 4 MB back: writing all input before reading would deadlock on the pipe buffers.
    std::string input(4 << 20, 'x');
    ToolOptions o;
    o.input = input;
    o.deadline = 20s;
    auto r = runTool("/bin/cat", {}, o);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->exitStatus, 0);
    EXPECT_EQ(r->out.size(), input.size());
}

TEST(RunTool, SurvivesAToolThatIgnoresItsInput) {
    ToolOptions o;
    o.input = std::string(1 << 20, 'y');
    auto r = runTool("/bin/true", {}, o);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->exitStatus, 0);
}

TEST(RunTool, KillsAndReapsTheToolAndItsChildrenAtTheDeadline) {
    ToolOptions o;
    o.deadline = 200ms;
    auto start = std::chrono::steady_clock::now();
    // The shell's child keeps stdout open; the whole group must go.
    auto r = runTool("/bin/sh", {"-c", "sleep 30 & sleep 30"}, o);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->timedOut);
    EXPECT_EQ(r->exitStatus, 128 + SIGKILL);
    EXPECT_LT(took, 5s);
}

// Whether the process is gone: absent, or a zombie that only waits for its new parent to reap it.
bool gone(const std::string& pid) {
    for (int i = 0; i < 200; ++i) {
        auto stat = readFile("/proc/" + pid + "/stat");
        if (!stat) return true;
        auto state = stat->rfind(')');
        if (state != std::string::npos && stat->compare(state, 3, ") Z") == 0) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(RunTool, AChildLeftHoldingTheOutputGoesSoonAfterTheToolExits) {
    struct Case {
        const char* script;  // $1 is a file for the child's pid
        const char* out;
        const char* err;
        int exitStatus;
    } cases[] = {
        {"(sleep 77 & echo $! >\"$1\"); echo bg", "bg\n", "", 0},
        {"(sleep 77 >&2 & echo $! >\"$1\"); echo bg >&2", "", "bg\n", 0},
        {"(sleep 77 </dev/null & echo $! >\"$1\"); exit 4", "", "", 4},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::string pidFile = dir / "child";
        ToolOptions o;
        o.deadline = 10s;
        auto r = runTool("/bin/sh", {"-c", c.script, "sh", pidFile}, o);
        ASSERT_TRUE(r) << c.script;
        // Not held to the deadline: the run ended once the shell was gone.
        EXPECT_FALSE(r->timedOut) << c.script;
        EXPECT_EQ(r->out, c.out) << c.script;
        EXPECT_EQ(r->err, c.err) << c.script;
        EXPECT_EQ(r->exitStatus, c.exitStatus) << c.script;
        auto pid = readLine(pidFile);
        ASSERT_TRUE(pid) << c.script;
        EXPECT_TRUE(gone(*pid)) << c.script << ": the child " << *pid << " still runs";
    }
}

TEST(RunTool, CapsKeptOutput) {
    ToolOptions o;
    o.outputLimit = 10;
    auto r = runTool("/bin/sh", {"-c", "head -c 100000 /dev/zero"}, o);
    EXPECT_EQ(r->out.size(), 10u);
    EXPECT_EQ(r->exitStatus, 0);
}

}  // namespace vt

#include "base/RunTool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "base/Files.h"
#include "support/Services.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;

namespace vt {
namespace {

// The cases that are not about the deadline give the tool the time a busy machine takes.
ToolOptions patient() {
    ToolOptions o;
    o.deadline = test::patienceSpan;
    return o;
}

}  // namespace

TEST(RunTool, PassesArgumentsWithoutAShell) {
    auto r = runTool("/bin/echo", {"a b", "$HOME", ";", "|"}, patient());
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
    EXPECT_EQ(runTool("/bin/sh", {"-c", "exit 3"}, patient())->exitStatus, 3);
    EXPECT_EQ(runTool("/bin/sh", {"-c", "kill -TERM $$"}, patient())->exitStatus, 128 + SIGTERM);
    auto r = runTool("/bin/sh", {"-c", "echo oops >&2"}, patient());
    EXPECT_EQ(r->err, "oops\n");
}

TEST(RunTool, FeedsLargeInputWhileDrainingLargeOutput) {
    // cat echoes 4 MB back: writing all input before reading would deadlock on the pipe buffers.
    std::string input(4 << 20, 'x');
    ToolOptions o = patient();
    o.input = input;
    auto r = runTool("/bin/cat", {}, o);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->exitStatus, 0);
    EXPECT_EQ(r->out.size(), input.size());
}

TEST(RunTool, SurvivesAToolThatIgnoresItsInput) {
    ToolOptions o = patient();
    o.input = std::string(1 << 20, 'y');
    auto r = runTool("/bin/true", {}, o);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->exitStatus, 0);
}

TEST(RunTool, KillsAndReapsTheToolAndItsChildrenAtTheDeadline) {
    ToolOptions o;
    o.deadline = 200ms;
    auto start = std::chrono::steady_clock::now();
    // The shell's child keeps stdout open; the whole group must go, long before the sleeps would end.
    const std::string sleep = "sleep " + std::to_string(2 * test::patienceMs / 1000);
    auto r = runTool("/bin/sh", {"-c", sleep + " & " + sleep}, o);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->timedOut);
    EXPECT_EQ(r->exitStatus, 128 + SIGKILL);
    EXPECT_LT(took, test::patienceSpan);
}

// Whether the process is gone: absent, or a zombie that only waits for its new parent to reap it.
bool gone(const std::string& pid) {
    return test::waitFor(test::patience, [&] {
        auto stat = readFile("/proc/" + pid + "/stat");
        if (!stat) return true;
        auto state = stat->rfind(')');
        return state != std::string::npos && stat->compare(state, 3, ") Z") == 0;
    });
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
        auto r = runTool("/bin/sh", {"-c", c.script, "sh", pidFile}, patient());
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
    ToolOptions o = patient();
    o.outputLimit = 10;
    auto r = runTool("/bin/sh", {"-c", "head -c 100000 /dev/zero"}, o);
    EXPECT_EQ(r->out.size(), 10u);
    EXPECT_EQ(r->exitStatus, 0);
}

}  // namespace vt

// A short session of the whole program as a person has it, for the run of the tests built with the address
// and undefined-behaviour sanitizers (scripts/test runs it against that build's program): on an X display
// of its own the welcome is dismissed with Escape, every page is opened from the keyboard, the share card
// is closed with Escape and with Cancel, and an app's quit is asked through the control socket three
// times, to be dismissed with Escape, cancelled, and confirmed. The program samples all the while and
// ends in order. Any sanitizer report fails the session.
//
// VT_SESSION_EXECUTABLE names the program to run; without it, the one of this build.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "E2eRun.h"
#include "X11Windows.h"
#include "base/Files.h"
#include "base/RunTool.h"

namespace vt::test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kEscape = 0xff1b, kTab = 0xff09, kSpace = 0x20;
constexpr uint16_t kCtrl = XCB_MOD_MASK_CONTROL, kShift = XCB_MOD_MASK_SHIFT;

std::string executable() {
    const char* given = std::getenv("VT_SESSION_EXECUTABLE");
    return given && *given ? given : kExecutable;
}

// A sanitized program runs several times slower: each step waits long enough for it to settle.
void settle(std::chrono::milliseconds ms = 500ms) { std::this_thread::sleep_for(ms); }

TEST(Session, EveryPageAndModalUnderTheSanitizers) {
    PrivateDisplay display;
    ASSERT_TRUE(display.ok());
    X11Windows x(display.display());
    ASSERT_TRUE(x.ok());
    E2eHome home;
    ASSERT_TRUE(home.prepare({{"welcomed", "false"}, {"mcp", "true"}}));
    QuitHelper helper(home, "session");
    ASSERT_TRUE(helper.ok());

    const std::vector<std::string> environment =
        home.environment({"ASAN_OPTIONS=detect_stack_use_after_return=1", "UBSAN_OPTIONS=print_stacktrace=1"},
                         display.display());
    // A sanitizer reports on standard error (and ends the program there, as this build stops at its
    // first report).
    const std::string errors = home.dir / "errors";
    const std::vector<std::string> command = asUser({executable()});
    BackgroundProcess app(command.front(), {command.begin() + 1, command.end()}, environment, "", errors);
    std::optional<xcb_window_t> window;
    ASSERT_TRUE(waitFor(vt::test::patience, [&] { return (window = x.find("Vantory")) && x.mapped(*window); }));
    settle(2s);
    auto key = [&](uint32_t keysym, uint16_t state = 0) {
        EXPECT_TRUE(x.key(*window, keysym, state)) << keysym;
        settle();
    };
    // A modal's controls take the keyboard in turn; Cancel is the third from the end in both cards that
    // have one, wherever the keyboard starts in them.
    auto toCancel = [&] {
        for (int i = 0; i < 3; ++i) key(kTab, kShift);
    };
    // An agent's request through `vantory --mcp`, which asks the person in the window; asked again
    // while the app is not yet among those the program has sampled.
    auto askToQuit = [&] {
        ToolOptions options;
        options.deadline = 60s;
        options.environment = environment;
        options.input =
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2025-06-18\"}}\n"
            "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"quit_app\",\"arguments\":"
            "{\"name\":\"" + helper.name() + "\"}}}\n";
        const std::vector<std::string> mcp = asUser({executable(), "--mcp"});
        std::optional<ToolResult> run;
        waitFor(vt::test::patience, [&] {
            run = runTool(mcp.front(), {mcp.begin() + 1, mcp.end()}, options);
            if (run && run->out.find("No running app matches") == std::string::npos) return true;
            settle();
            return false;
        });
        ASSERT_TRUE(run);
        EXPECT_EQ(run->exitStatus, 0) << run->err;
        EXPECT_EQ(run->err.find("Sanitizer"), std::string::npos) << run->err;
        EXPECT_NE(run->out.find("Asked the person"), std::string::npos) << run->out;
        settle(1s);
    };

    key(kEscape);  // the welcome of a first launch
    for (uint32_t page : {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', ','}) key(page, kCtrl);
    key('s', kCtrl);
    key(kEscape);
    key('s', kCtrl);
    toCancel();
    key(kSpace);

    askToQuit();
    key(kEscape);
    askToQuit();
    toCancel();
    key(kSpace);
    EXPECT_TRUE(helper.running()) << "dismissed and cancelled, the app runs on";
    askToQuit();
    toCancel();
    key(kTab);  // the polite quit, beside Cancel
    key(kSpace);
    EXPECT_EQ(helper.waitExit(vt::test::patience), 128 + SIGTERM);

    key('q', kCtrl);
    EXPECT_EQ(app.waitExit(vt::test::patience), 0);
    const std::string said = readFile(errors).value_or("");
    EXPECT_TRUE(said.find("runtime error:") == std::string::npos && said.find("Sanitizer") == std::string::npos) << said;
}

}  // namespace
}  // namespace vt::test

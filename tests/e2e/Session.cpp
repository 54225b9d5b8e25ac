// A short session of the whole program as a person has it, for the run of the tests built with the address
// and undefined-behaviour sanitizers (scripts/test runs it against that build's program): on an X display
// of its own the welcome is dismissed with Escape, every page is opened from the keyboard, the share card
// is closed with Escape and with Cancel, and an app's quit is asked through the control socket three
// times, to be dismissed with Escape, cancelled, and confirmed, each once the person has turned to the
// card with a click beside it. The program samples all the while and
// ends in order. Any sanitizer report fails the session.
//
// A person presses a key once they see what it acts on; so does the session. Before each key it waits,
// through the accessibility bus as an assistive tool reads the window, for the card or the control the
// key is meant for: a sanitized program on a busy machine may take seconds to bring a card in, and a key
// pressed while the card still fades in finds none of its controls.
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

TEST(Session, EveryPageAndModalUnderTheSanitizers) {
    PrivateDisplay display;
    ASSERT_TRUE(display.ok());
    X11Windows x(display.display());
    ASSERT_TRUE(x.ok());
    E2eHome home;
    ASSERT_TRUE(home.prepare({{"welcomed", "false"}, {"mcp", "true"}}));
    // The window's controls are read on an accessibility bus in the home.
    const PrivateBus bus({}, home.dir / "bus", PrivateBus::Kind::accessibility);
    ASSERT_TRUE(bus.ok());
    const std::vector<std::string> environment =
        home.environment({"ASAN_OPTIONS=detect_stack_use_after_return=1", "UBSAN_OPTIONS=print_stacktrace=1"},
                         display.display(), bus.address());
    QuitHelper helper(home, "session");
    ASSERT_TRUE(helper.ok());

    // A sanitizer reports on standard error (and ends the program there, as this build stops at its
    // first report).
    const std::string errors = home.dir / "errors";
    const std::vector<std::string> command = asUser({executable()});
    BackgroundProcess app(command.front(), {command.begin() + 1, command.end()}, environment, "", errors);
    std::optional<xcb_window_t> window;
    ASSERT_TRUE(waitFor(patience, [&] { return (window = x.find("Vantory")) && x.mapped(*window); }));

    auto until = [&](const std::string& state, const std::string& name) {
        return controlCame(bus.address(), app.pid(), state, name);
    };
    auto key = [&](uint32_t keysym, uint16_t state = 0) { EXPECT_TRUE(x.key(*window, keysym, state)) << keysym; };
    // The card an agent asks for opens by itself and takes no key until the person turns to it: a click
    // beside it (on the sidebar, under the dimming), which answers nothing.
    auto turnToCard = [&] {
        ToolOptions options;
        options.environment = std::vector<std::string>{"DISPLAY=" + display.display()};
        options.deadline = patienceSpan;
        auto run = runTool("/usr/bin/xdotool", {"mousemove", "--window", std::to_string(*window), "40", "400", "click", "1"},
                           options);
        return run && run->exitStatus == 0 && until("showing", "Force quit");
    };
    // A modal's controls take the keyboard in turn; Cancel is the third from the end in both cards that
    // have one, wherever the keyboard starts in them.
    auto toCancel = [&] {
        for (int i = 0; i < 3; ++i) key(kTab, kShift);
        return until("focused", "Cancel");
    };
    // An agent's request through `vantory --mcp`, which asks the person in the window; asked again
    // while the app is not yet among those the program has sampled. Whether the card came.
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
        waitFor(patience, [&] {
            run = runTool(mcp.front(), {mcp.begin() + 1, mcp.end()}, options);
            if (run && run->out.find("No running app matches") == std::string::npos) return true;
            std::this_thread::sleep_for(500ms);  // the program's next sample
            return false;
        });
        if (!run) return testing::AssertionFailure() << "vantory --mcp did not start";
        EXPECT_EQ(run->exitStatus, 0) << run->err;
        EXPECT_EQ(run->err.find("Sanitizer"), std::string::npos) << run->err;
        EXPECT_NE(run->out.find("Asked the person"), std::string::npos) << run->out;
        return until("showing", "Force quit");
    };

    ASSERT_TRUE(until("showing", "Start"));  // the welcome of a first launch
    key(kEscape);
    ASSERT_TRUE(until("gone", "Start"));
    for (uint32_t page : {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', ','}) key(page, kCtrl);
    ASSERT_TRUE(until("showing", "Erase history\u2026"));  // Settings, the last page
    key('s', kCtrl);
    ASSERT_TRUE(until("showing", "Save\u2026"));
    key(kEscape);
    ASSERT_TRUE(until("gone", "Save\u2026"));
    key('s', kCtrl);
    ASSERT_TRUE(until("showing", "Save\u2026"));
    ASSERT_TRUE(toCancel());
    key(kSpace);
    ASSERT_TRUE(until("gone", "Save\u2026"));

    ASSERT_TRUE(askToQuit());
    ASSERT_TRUE(turnToCard());
    key(kEscape);
    ASSERT_TRUE(until("gone", "Force quit"));
    ASSERT_TRUE(askToQuit());
    ASSERT_TRUE(turnToCard());
    ASSERT_TRUE(toCancel());
    key(kSpace);
    ASSERT_TRUE(until("gone", "Force quit"));
    EXPECT_TRUE(helper.running()) << "dismissed and cancelled, the app runs on";
    ASSERT_TRUE(askToQuit());
    ASSERT_TRUE(turnToCard());
    ASSERT_TRUE(toCancel());
    key(kTab);  // the polite quit, beside Cancel
    ASSERT_TRUE(until("focused", "Quit"));
    key(kSpace);
    EXPECT_EQ(helper.waitExit(patience), 128 + SIGTERM);

    key('q', kCtrl);
    EXPECT_EQ(app.waitExit(patience), 0);
    const std::string said = readFile(errors).value_or("");
    EXPECT_TRUE(said.find("runtime error:") == std::string::npos && said.find("Sanitizer") == std::string::npos) << said;
}

}  // namespace
}  // namespace vt::test

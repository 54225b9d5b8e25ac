// An agent's quit request meets a person typing in a terminal, on a real window manager (xfwm4) with a
// real terminal (xterm): the agent asks through vantory --mcp while a command line is half typed, and the
// person's next keys, Return, Tab and Space among them, go on reaching the terminal; the program they
// would have quit keeps running until the person turns to the window and answers the card with keys.
#include <gtest/gtest.h>

#include <filesystem>

#include "E2eRun.h"
#include "base/Files.h"
#include "base/RunTool.h"
#include "control/ViaMCP.h"
#include "support/Services.h"

namespace vt::test {
namespace {

TEST(AgentAsk, TheRequestTakesNoKeyFromTheTerminalThePersonTypesIn) {
    for (const char* tool : {"/usr/bin/xfwm4", "/usr/bin/xterm", "/usr/bin/xdotool"})
        ASSERT_TRUE(std::filesystem::exists(tool)) << tool << " (scripts/deps installs it)";
    PrivateDisplay display;
    ASSERT_TRUE(display.ok());
    E2eHome home;
    ASSERT_TRUE(home.prepare({{"mcp", "true"}}));
    // The desktop's bus, which also leads the program to an accessibility bus where the test reads the
    // card's buttons as an assistive tool does.
    const PrivateBus bus({}, home.dir / "bus", PrivateBus::Kind::accessibility);
    ASSERT_TRUE(bus.ok());
    const std::vector<std::string> desk = {"DISPLAY=" + display.display(), "DBUS_SESSION_BUS_ADDRESS=" + bus.address(),
                                           "HOME=" + (home.dir / "desk"), "XDG_CONFIG_HOME=" + (home.dir / "desk")};
    const std::string wmSaid = home.dir / "xfwm4.log";
    BackgroundProcess wm("/usr/bin/xfwm4", {"--compositor=off"}, desk, "", wmSaid);
    auto xdotool = [&](std::vector<std::string> args) {
        ToolOptions o;
        o.environment = desk;
        o.deadline = test::patienceSpan;
        auto r = runTool("/usr/bin/xdotool", args, o);
        return r && r->exitStatus == 0 ? std::string(trim(r->out)) : std::string();
    };
    // The window manager is up once it says which window is active.
    ASSERT_TRUE(waitFor(patience, [&] {
        ToolOptions o;
        o.environment = desk;
        o.deadline = test::patienceSpan;
        auto r = runTool("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, o);
        return r && r->out.find("window id") != std::string::npos;
    })) << readFile(wmSaid).value_or("");

    QuitHelper helper(home, "asked");
    ASSERT_TRUE(helper.ok());
    const std::string socket = home.support() + "/control.sock";
    const std::vector<std::string> run = asUser({kExecutable});
    BackgroundProcess app(run.front(), {run.begin() + 1, run.end()}, home.environment({}, display.display(), bus.address()));
    ASSERT_TRUE(waitFor(patience, [&] { return exists(socket); }));
    ASSERT_TRUE(waitFor(patience, [&] { return !xdotool({"search", "--name", "^Vantory$"}).empty(); }));

    // The person's terminal: each line they enter lands in a file.
    const std::string typed = home.dir / "typed";
    BackgroundProcess term("/usr/bin/xterm", {"-title", "vt-term", "-e", "/bin/sh", "-c",
                                              "while read l; do echo \"$l\" >> \"$0\"; done", typed},
                           desk);
    std::string termWindow;
    ASSERT_TRUE(waitFor(patience, [&] { return !(termWindow = xdotool({"search", "--name", "^vt-term$"})).empty(); }));
    // The person turns to the terminal and starts a command line.
    ASSERT_TRUE(waitFor(patience, [&] {
        xdotool({"windowactivate", "--sync", termWindow});
        return xdotool({"getactivewindow"}) == termWindow;
    }));
    xdotool({"type", "--delay", "20", "first"});

    const auto asked = viaMCP({{"quit_app", {{"name", helper.name()}}}}, asUser({}),
                              home.environment({}, display.display(), bus.address()));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].first) << asked[0].second;
    // The window shows itself, asking for attention, and the keyboard stays with the terminal.
    const std::string window = xdotool({"search", "--onlyvisible", "--name", "^Vantory$"});
    ASSERT_FALSE(window.empty());
    xdotool({"key", "Return"});
    xdotool({"type", "--delay", "20", "second"});
    xdotool({"key", "Tab", "space", "Return"});
    EXPECT_TRUE(waitFor(patience, [&] { return readFile(typed).value_or("") == "first\nsecond\n"; }))
        << readFile(typed).value_or("");
    EXPECT_EQ(xdotool({"getactivewindow"}), termWindow);
    EXPECT_TRUE(helper.running());

    // The person turns to the window, and once its buttons take answers (a moment after the card
    // appeared; the keyboard is on Cancel then) answers with the keys they choose: Tab to Quit, and Space.
    // A click beside the card (on the sidebar under the dimming) turns them to it, and answers nothing.
    auto until = [&](const std::string& state, const std::string& name) {
        return controlCame(bus.address(), app.pid(), state, name);
    };
    xdotool({"mousemove", "--window", window, "40", "400", "click", "1"});
    ASSERT_TRUE(waitFor(patience, [&] { return xdotool({"getactivewindow"}) == window; }));
    EXPECT_TRUE(helper.running());
    ASSERT_TRUE(until("focused", "Cancel"));
    xdotool({"key", "Tab"});
    ASSERT_TRUE(until("focused", "Quit"));
    EXPECT_TRUE(helper.running());
    xdotool({"key", "space"});
    EXPECT_EQ(helper.waitExit(patience), 128 + SIGTERM);
}

}  // namespace
}  // namespace vt::test

// An agent's quit request meets a person typing in a terminal, on real window managers (xfwm4, openbox)
// with a real terminal (xterm): the agent asks through vantory --mcp while a command line is half typed,
// with the window open behind the terminal, minimized, or not started at all where no tray host runs.
// The person's next keys, Return, Tab and Space among them, go on reaching the terminal; a minimized
// window stays minimized and asks for attention; the program they would have quit keeps running until
// the person turns to the window and answers the card. Escape cancels the card, also in a window that
// had the keyboard when the card came.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "E2eRun.h"
#include "base/Files.h"
#include "base/RunTool.h"
#include "control/Copies.h"
#include "control/ViaMCP.h"
#include "support/Services.h"

namespace vt::test {
namespace {

// A display with a window manager, the desktop's bus (which also leads the program to an accessibility
// bus where the test reads the card's buttons as an assistive tool does) and a terminal the person
// types in: each line they enter lands in a file.
class Desk {
public:
    explicit Desk(const std::string& wm) {
        for (const std::string& tool : {"/usr/bin/" + wm, std::string("/usr/bin/xterm"), std::string("/usr/bin/xdotool")})
            if (!std::filesystem::exists(tool)) {
                problem_ = tool + " is missing (scripts/deps installs it)";
                return;
            }
        if (!display_.ok() || !home.prepare({{"mcp", "true"}})) {
            problem_ = "no display or home";
            return;
        }
        bus_ = std::make_unique<PrivateBus>(std::vector<std::string>{}, home.dir / "bus", PrivateBus::Kind::accessibility);
        if (!bus_->ok()) {
            problem_ = "no bus";
            return;
        }
        desk_ = {"DISPLAY=" + display_.display(), "DBUS_SESSION_BUS_ADDRESS=" + bus_->address(),
                 "HOME=" + (home.dir / "desk"), "XDG_CONFIG_HOME=" + (home.dir / "desk")};
        const std::vector<std::string> args = wm == "xfwm4" ? std::vector<std::string>{"--compositor=off"}
                                                            : std::vector<std::string>{};
        wm_ = std::make_unique<BackgroundProcess>("/usr/bin/" + wm, args, desk_, "", home.dir / "wm.log");
        // The window manager is up once it says so on the root window.
        if (!waitFor(patience, [&] { return xprop({"-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos; })) {
            problem_ = wm + " did not start: " + readFile(home.dir / "wm.log").value_or("") + "; " + display_.state();
            return;
        }
        typed_ = home.dir / "typed";
        term_ = std::make_unique<BackgroundProcess>(
            "/usr/bin/xterm",
            std::vector<std::string>{"-title", "vt-term", "-e", "/bin/sh", "-c", "while read l; do echo \"$l\" >> \"$0\"; done",
                                     typed_},
            desk_);
        if (!waitFor(patience, [&] { return !(termWindow_ = xdotool({"search", "--name", "^vt-term$"})).empty(); }))
            problem_ = "xterm did not show";
    }
    const std::string& problem() const { return problem_; }

    std::string xdotool(std::vector<std::string> args) const { return tool("/usr/bin/xdotool", std::move(args)); }
    std::string xprop(std::vector<std::string> args) const { return tool("/usr/bin/xprop", std::move(args)); }
    std::vector<std::string> environment() const { return home.environment({}, display_.display(), bus_->address()); }
    const std::string& bus() const { return bus_->address(); }

    // The person turns to the terminal.
    bool toTerminal() const {
        return waitFor(patience, [&] {
            xdotool({"windowactivate", "--sync", termWindow_});
            return active() == termWindow_;
        });
    }
    std::string active() const { return xdotool({"getactivewindow"}); }
    const std::string& terminal() const { return termWindow_; }
    std::string typed() const { return readFile(typed_).value_or(""); }
    // Whether the window is minimized, and whether it asks for attention, as the window manager keeps it.
    bool minimized(const std::string& window) const {
        return xprop({"-id", window, "WM_STATE"}).find("Iconic") != std::string::npos;
    }
    bool asksForAttention(const std::string& window) const {
        const std::string said = xprop({"-id", window, "_NET_WM_STATE", "WM_HINTS"});
        return said.find("_NET_WM_STATE_DEMANDS_ATTENTION") != std::string::npos ||
               said.find("urgency") != std::string::npos;
    }

    E2eHome home;

private:
    std::string tool(const std::string& path, std::vector<std::string> args) const {
        ToolOptions o;
        o.environment = desk_;
        o.deadline = patienceSpan;
        auto r = runTool(path, args, o);
        return r && r->exitStatus == 0 ? std::string(trim(r->out)) : std::string();
    }

    std::string problem_;
    PrivateDisplay display_;
    std::unique_ptr<PrivateBus> bus_;
    std::vector<std::string> desk_;
    std::unique_ptr<BackgroundProcess> wm_;
    std::string typed_;
    std::unique_ptr<BackgroundProcess> term_;
    std::string termWindow_;
};

enum class Window { open, minimized };

struct Case {
    std::string wm;
    Window window;
};

std::string caseName(const testing::TestParamInfo<Case>& info) {
    return info.param.wm + (info.param.window == Window::open ? "_open" : "_minimized");
}

class AgentAsk : public testing::TestWithParam<Case> {};

TEST_P(AgentAsk, TheRequestTakesNoKeyFromTheTerminalThePersonTypesIn) {
    Desk desk(GetParam().wm);
    ASSERT_EQ(desk.problem(), "");
    QuitHelper helper(desk.home, "asked");
    ASSERT_TRUE(helper.ok());
    const std::string socket = desk.home.support() + "/control.sock";
    const std::vector<std::string> run = asUser({kExecutable});
    BackgroundProcess app(run.front(), {run.begin() + 1, run.end()}, desk.environment());
    ASSERT_TRUE(waitFor(patience, [&] { return exists(socket); }));
    std::string window;
    ASSERT_TRUE(waitFor(patience, [&] { return !(window = desk.xdotool({"search", "--onlyvisible", "--name", "^Vantory$"})).empty(); }));
    if (GetParam().window == Window::minimized) {
        ASSERT_TRUE(waitFor(patience, [&] {
            desk.xdotool({"windowminimize", "--sync", window});
            return desk.minimized(window);
        }));
    }
    // The person turns to the terminal and starts a command line.
    ASSERT_TRUE(desk.toTerminal());
    desk.xdotool({"type", "--delay", "20", "first"});

    // Asked as an agent asks: again while the program says it is still reading the computer (its socket
    // comes before its first sample, and the helper is known only from that on).
    std::vector<std::pair<bool, std::string>> asked;
    ASSERT_TRUE(waitFor(patience, [&] {
        asked = viaMCP({{"quit_app", {{"name", helper.name()}}}}, asUser({}), desk.environment());
        return asked.size() == 1 && !asked[0].first;
    })) << (asked.empty() ? "" : asked[0].second);
    auto until = [&](const std::string& state, const std::string& name) {
        return controlCame(desk.bus(), app.pid(), state, name);
    };
    ASSERT_TRUE(until("showing", "Force quit"));
    // The keyboard stays with the terminal; a minimized window stays minimized and asks for attention.
    desk.xdotool({"key", "Return"});
    desk.xdotool({"type", "--delay", "20", "second"});
    desk.xdotool({"key", "Tab", "space", "Return"});
    EXPECT_TRUE(waitFor(patience, [&] { return desk.typed() == "first\nsecond\n"; })) << desk.typed();
    EXPECT_EQ(desk.active(), desk.terminal());
    EXPECT_TRUE(helper.running());
    if (GetParam().window == Window::minimized) {
        EXPECT_TRUE(desk.minimized(window));
        EXPECT_TRUE(waitFor(patience, [&] { return desk.asksForAttention(window); }));
        // The person brings the window up from the task bar and sends the request away with Escape.
        ASSERT_TRUE(waitFor(patience, [&] {
            desk.xdotool({"windowactivate", "--sync", window});
            return desk.active() == window;
        }));
        desk.xdotool({"key", "Escape"});
        ASSERT_TRUE(until("gone", "Force quit"));
        EXPECT_TRUE(helper.running());
        return;
    }

    // The person turns to the window, and once its buttons take answers (a moment after the card
    // appeared; the keyboard is on Cancel then) answers with the keys they choose: Tab to Quit, and Space.
    // A click beside the card (on the sidebar under the dimming) turns them to it, and answers nothing.
    desk.xdotool({"mousemove", "--window", window, "40", "400", "click", "1"});
    ASSERT_TRUE(waitFor(patience, [&] { return desk.active() == window; }));
    EXPECT_TRUE(helper.running());
    ASSERT_TRUE(until("focused", "Cancel"));
    desk.xdotool({"key", "Tab"});
    ASSERT_TRUE(until("focused", "Quit"));
    EXPECT_TRUE(helper.running());
    desk.xdotool({"key", "space"});
    EXPECT_EQ(helper.waitExit(patience), 128 + SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Desktops, AgentAsk,
                         testing::Values(Case{"xfwm4", Window::open}, Case{"xfwm4", Window::minimized},
                                         Case{"openbox", Window::open}, Case{"openbox", Window::minimized}),
                         caseName);

class AgentStart : public testing::TestWithParam<std::string> {};

// No copy runs and no tray host shows one: the agent's call starts the program, which shows nothing that
// takes the keyboard, and its request waits in a window that asks for attention.
TEST_P(AgentStart, WhereNoTrayIsTheStartTakesNoKey) {
    Desk desk(GetParam());
    ASSERT_EQ(desk.problem(), "");
    QuitHelper helper(desk.home, "started");
    ASSERT_TRUE(helper.ok());
    ASSERT_TRUE(desk.toTerminal());
    desk.xdotool({"type", "--delay", "20", "git status"});
    // Only this test's copies carry its home.
    const std::string marker = "HOME=" + desk.home.dir.path();
    struct Stop {
        std::string marker;
        ~Stop() { stopCopies(marker); }
    } stop{marker};
    std::vector<std::pair<bool, std::string>> asked;
    ASSERT_TRUE(waitFor(patience, [&] {
        asked = viaMCP({{"quit_app", {{"name", helper.name()}}}}, asUser({}), desk.environment());
        return asked.size() == 1 && !asked[0].first;
    })) << (asked.empty() ? "" : asked[0].second);
    ASSERT_EQ(copiesWith(marker).size(), 1u);
    const pid_t copy = copiesWith(marker).front();
    ASSERT_TRUE(controlCame(desk.bus(), copy, "showing", "Force quit"));
    desk.xdotool({"key", "Return"});
    desk.xdotool({"type", "--delay", "20", "ls"});
    desk.xdotool({"key", "Return"});
    EXPECT_TRUE(waitFor(patience, [&] { return desk.typed() == "git status\nls\n"; })) << desk.typed();
    EXPECT_EQ(desk.active(), desk.terminal());
    EXPECT_TRUE(helper.running());
    // The window the window manager keeps, minimized (Qt's group leader carries the name too).
    std::string window;
    for (std::string_view id : split(desk.xdotool({"search", "--name", "^Vantory$"}), '\n'))
        if (desk.minimized(std::string(id))) window = id;
    ASSERT_FALSE(window.empty()) << "the window is not minimized";
    EXPECT_TRUE(waitFor(patience, [&] { return desk.asksForAttention(window); }));
}

INSTANTIATE_TEST_SUITE_P(Desktops, AgentStart, testing::Values("xfwm4", "openbox"));

// The person works in the window when the card comes: Escape sends it away at once, without a click first.
TEST(AgentAskInTheWindow, EscapeCancelsACardThatCameWhileTheWindowHadTheKeyboard) {
    Desk desk("xfwm4");
    ASSERT_EQ(desk.problem(), "");
    QuitHelper helper(desk.home, "window");
    ASSERT_TRUE(helper.ok());
    const std::vector<std::string> run = asUser({kExecutable});
    BackgroundProcess app(run.front(), {run.begin() + 1, run.end()}, desk.environment());
    std::string window;
    ASSERT_TRUE(waitFor(patience, [&] { return !(window = desk.xdotool({"search", "--onlyvisible", "--name", "^Vantory$"})).empty(); }));
    ASSERT_TRUE(waitFor(patience, [&] {
        desk.xdotool({"windowactivate", "--sync", window});
        return desk.active() == window;
    }));
    std::vector<std::pair<bool, std::string>> asked;
    ASSERT_TRUE(waitFor(patience, [&] {
        asked = viaMCP({{"quit_app", {{"name", helper.name()}}}}, asUser({}), desk.environment());
        return asked.size() == 1 && !asked[0].first;
    })) << (asked.empty() ? "" : asked[0].second);
    ASSERT_TRUE(controlCame(desk.bus(), app.pid(), "showing", "Force quit"));
    desk.xdotool({"key", "Escape"});
    EXPECT_TRUE(controlCame(desk.bus(), app.pid(), "gone", "Force quit"));
    EXPECT_TRUE(helper.running());
}

}  // namespace
}  // namespace vt::test

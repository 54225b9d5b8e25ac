#include "Shots.h"

#include "E2eRun.h"

namespace vt::test {
namespace {

using ui::Theme;

// Places every window picture shares, in points from the picture's edges (the menu bar is on top, so
// heights count from the foot). The window's content is 780 high unless a shot sets another size.
// The page's ground 10 below the top of a window `height` high, in the padding at the page's left.
Probe pageGround(int height = 780) {
    return {"page ground", 240, 10.0 - height, [](const Theme& t) { return t.bg(); }};
}
const Probe sidebarGround{"sidebar ground", 4, -200, [](const Theme& t) { return t.side(); }};
const Probe divider{"divider", 222, -200, [](const Theme& t) { return over(t.line(), t.bg()); }};

// The same places under a modal's scrim, black at half strength.
QColor dimmed(QColor c) { return over(QColor(0, 0, 0, 128), c); }
const Probe dimmedSidebar{"sidebar under the scrim", 4, -200, [](const Theme& t) { return dimmed(t.side()); }};
const Probe dimmedPage{"page under the scrim", 240, -770, [](const Theme& t) { return dimmed(t.bg()); }};
// The mint block behind a modal card `width` wide, the card centred in a 1180-wide window: a band 8 wide
// past the card's right edge, probed in its middle half way down the window.
Probe modalShadow(int width) {
    return {"modal shadow", (1180 + width) / 2.0 + 4, -390, [](const Theme&) { return Theme::mint(); }};
}
// The toast's mint box, centred 26 above the foot of the window.
const Probe toastBox{"toast", 590, -30, [](const Theme&) { return Theme::mint(); }};

// A pastel that looks the same in both themes, `y` below the top of a window 780 high: a tile the page
// shows only when it read what the shot gave it.
Probe pastel(const char* what, double x, double y, const QColor& (*colour)()) {
    return {what, x, y - 780, [colour](const Theme&) { return colour(); }};
}

PictureRules window(std::vector<Probe> probes = {}, int width = 1180, int height = 780) {
    PictureRules r;
    r.width = width;
    r.leastHeight = height;
    r.probes = std::move(probes);
    return r;
}

Shot shot(std::string name, std::string show, PictureRules rules, double delay = 3, std::vector<std::string> env = {}) {
    Shot s;
    s.name = std::move(name);
    s.show = std::move(show);
    s.rules = std::move(rules);
    s.delay = delay;
    s.env = std::move(env);
    return s;
}

}  // namespace

const std::vector<Shot>& shots() {
    static const std::vector<Shot> all = [] {
        std::vector<Shot> s;
        for (const char* page : {"overview", "apps", "agents", "cpu", "memory", "gpu", "disk", "network", "battery",
                                 "heat", "sensors", "alerts", "settings"})
            s.push_back(shot(page, page, window({pageGround(), sidebarGround, divider})));
        // The agents page over a day of Claude Code's and Codex's files, read by the program's own monitor
        // once a sample has found the two running sessions (a read follows a sample 4.5 s after the last).
        Shot agents = shot("agents-day", "agents",
                           window({pageGround(), sidebarGround, divider, pastel("today tile", 1100, 230, &Theme::sky),
                                   pastel("live card's head", 580, 420, &Theme::peach)}),
                           9);
        agents.agentDay = true;
        s.push_back(agents);
        // The same, tall enough for the whole page.
        Shot whole = shot("agents-day-whole", "agents", window({pageGround(1800), sidebarGround, divider}, 1180, 1800),
                          9, {"VANTORY_SIZE=1180x1800"});
        whole.agentDay = true;
        s.push_back(whole);
        // The sensors page of a laptop, whose sensors this machine does not have.
        Shot laptop = shot("sensors-laptop", "sensors",
                           window({pageGround(), sidebarGround, divider, pastel("battery tile", 480, 445, &Theme::aqua),
                                   pastel("fan tile", 1130, 190, &Theme::pink)}));
        laptop.program = kLaptopWindow;
        s.push_back(laptop);
        s.push_back(shot("welcome", "welcome", window({dimmedSidebar, dimmedPage, modalShadow(470)})));
        s.push_back(shot("share", "share", window({dimmedSidebar, dimmedPage, modalShadow(644)})));
        // The quit confirmation opens 4.5 s after launch, for the first app whose name holds the part: the
        // program itself is always running, as an app of its own.
        s.push_back(shot("quit", "quit:vantory", window({dimmedSidebar, dimmedPage, modalShadow(440)}), 6.5));
        // The same for the helper, whose one process the confirmation lists.
        Shot helper = shot("quit-helper", "quit:<helper>", window({dimmedSidebar, dimmedPage, modalShadow(440)}), 6.5);
        helper.helper = true;
        s.push_back(helper);
        // The toast after a quit the test hook carries out 6 s after launch, over the apps page.
        Shot toast = shot("toast", "apps", window({pageGround(), sidebarGround, toastBox}), 7.5,
                          {"VANTORY_TEST_QUIT=<helper>"});
        toast.helper = true;
        s.push_back(toast);
        s.push_back(shot("overview-wide", "overview", window({pageGround(900), sidebarGround, divider}, 1440, 900), 3,
                         {"VANTORY_SIZE=1440x900"}));
        return s;
    }();
    return all;
}

}  // namespace vt::test

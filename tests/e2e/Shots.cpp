#include "Shots.h"

namespace vt::test {
namespace {

using ui::Theme;

// Places every window picture shares, in points from the picture's edges (the menu bar is on top).
const Probe pageGround{"page ground", -40, -40, [](const Theme& t) { return t.bg(); }};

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
            s.push_back(shot(page, page, window({pageGround})));
        s.push_back(shot("welcome", "welcome", window()));
        s.push_back(shot("share", "share", window()));
        // The quit confirmation opens 4.5 s after launch, for the first app whose name holds the part: the
        // program itself is always running.
        s.push_back(shot("quit", "quit:vantory", window(), 6.5));
        s.push_back(shot("overview-wide", "overview", window({pageGround}, 1440, 900), 3, {"VANTORY_SIZE=1440x900"}));
        return s;
    }();
    return all;
}

}  // namespace vt::test

#pragma once
// The pictures the end-to-end harness takes: every page and every modal of the window, each in the night
// and the paper theme, and what each picture must show. A page or a modal joins the harness with one row
// in Shots.cpp: its VANTORY_SHOW value, any settings or variables it needs, and probes of its theme's
// colours at places that only it paints (sidebar ground, divider, page ground; the scrim and the modal's
// shadow).
#include <string>
#include <utility>
#include <vector>

#include "PictureCheck.h"

namespace vt::test {

struct Shot {
    std::string name;                                          // file name: <name>-night.png, <name>-paper.png
    std::string show;                                          // VANTORY_SHOW
    std::vector<std::pair<std::string, std::string>> settings;  // seeded before the launch
    std::vector<std::string> env;                               // more variables ("NAME=value")
    double delay = 3;                                           // VANTORY_SHOT_DELAY, seconds
    // Starts the quit helper first, under a name of its own that replaces "<helper>" in `show` and `env`,
    // and runs the program as the ordinary user that may quit it.
    bool helper = false;
    // Claude Code and Codex at work: a day of their files in the home and a running session of each.
    bool agentDay = false;
    // The executable that takes the picture, with the same variables; the built program when empty.
    std::string program;
    PictureRules rules;
};

const std::vector<Shot>& shots();

}  // namespace vt::test

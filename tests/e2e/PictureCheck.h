#pragma once
// The checker of every end-to-end picture: the file exists, has the size the run asked for, is not
// blank, and shows the theme's colours at known places. The places are given in points from the
// picture's edges, so one probe serves any window size and scale.
#include <QColor>
#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "ui/kit/Theme.h"

namespace vt::test {

struct Probe {
    const char* what;  // "sidebar ground", "divider", …
    // Points from the left (x ≥ 0) or from the right (x < 0: -1 is the last column), the same for y from
    // the top or the bottom.
    double x = 0, y = 0;
    std::function<QColor(const ui::Theme&)> colour;
    int tolerance = 3;  // per channel
};

struct PictureRules {
    int width = 0, height = 0;  // in points; 0 skips that side
    int leastHeight = 0;        // in points, for a window whose menu bar adds the style's height
    double scale = 1;           // pixels per point
    int leastColours = 3;       // fewer distinct colours than this is a blank picture
    std::vector<Probe> probes;
};

// `top` laid over the opaque `below`, as a translucent role (a line, the scrim) shows on its ground.
QColor over(QColor top, QColor below);

// Every fault found, one line each; empty when the picture passes.
std::vector<std::string> checkPicture(const std::string& path, const PictureRules& rules, const ui::Theme& theme);

}  // namespace vt::test

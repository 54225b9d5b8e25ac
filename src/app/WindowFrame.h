#pragma once
// Where the main window goes at launch. Its last frame is kept under the name "VantoryWindow" as plain
// text ("x y width height", the window's own rectangle in screen pixels) and read back at the next
// launch. A frame smaller than the window's minimum, or one that no screen shows any more, is not
// restored: the window then gets its first size, centred. Pure functions, so the rule is tested without
// a window.
#include <QRect>
#include <QSize>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::WindowFrame {

inline constexpr std::string_view settingsKey = "VantoryWindow";

std::string encode(const QRect& frame);
// Absent for anything that is not four whole numbers with a positive width and height.
std::optional<QRect> decode(std::string_view text);

struct Placement {
    QRect frame;             // position and size of the window
    bool positioned = true;  // false: the window manager places it (the first launch)
};

// `saved`: the frame read back, if any. `initial`: the window's size at its first launch. `minimum`:
// the least window size. `screens`: the usable area of each screen, the primary one first.
// Without a saved frame the window gets `initial` and no position of ours. A saved frame narrower or
// lower than `minimum` becomes `initial` centred on the primary screen; so does one that lies on no
// screen. Any other saved frame stays as it was.
Placement place(const std::optional<QRect>& saved, QSize initial, QSize minimum, const std::vector<QRect>& screens);

// `size` centred on `area`; the top and left edges are kept on the area when it is the smaller.
QRect centred(QSize size, const QRect& area);

}  // namespace vt::WindowFrame

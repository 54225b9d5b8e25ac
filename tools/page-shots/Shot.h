#pragma once
// How page-shots takes a picture of a view, apart from the tool so a test can take one the same way:
// shown as the window shows it but never on a screen, given a little time (the app icons decode on a
// worker), and its layouts settled by counted turns of the event loop before it is rendered.
#include <QImage>
#include <QSize>
#include <optional>

#include "ui/kit/Theme.h"

class QWidget;

namespace vt::ui::shots {

// Runs the event loop for `ms` milliseconds.
void runFor(int ms);

// The time a picture waits for before the layouts are settled. The tool keeps these; a test passes
// none to take the picture as a machine too busy to turn the loop in that time would.
struct Waits {
    int showMs = 100;    // after the view is shown
    int iconsMs = 2000;  // at most, for the app icons still being decoded
};

// The view in `t`, at `size` (its own size hint when none is given), at 2×, on the theme's ground.
QImage shotOf(QWidget* view, const Theme& t, std::optional<QSize> size, const Waits& waits = {});

}  // namespace vt::ui::shots

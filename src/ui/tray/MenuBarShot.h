#pragma once
// The pictures of the tray for review (the VANTORY_MENUBAR_SHOT hook): the grid of every item in every
// mode, and the panel in the night and the paper theme at twice its size.
#include <QString>
#include <QStringList>

#include "base/Clock.h"

namespace vt {
class Model;
}

namespace vt::ui {

// Writes the grid of the newest sample to `path`, then makes the state publish to the panel (the panel
// counts as visible from here on) and writes the panel in each theme to `panelShotPath`. A picture that
// cannot be made or written is left out, and said in the list returned: one sentence for each.
QStringList writeMenuBarShot(const QString& path, Model& model, const Clock& clock = Clock::system());
// `path` with every ".png" replaced by "-panel-night.png" or "-panel-paper.png"; a path without one
// is used as it is, so the paper panel, written last, is what remains there.
QString panelShotPath(const QString& path, bool dark);

}  // namespace vt::ui

#pragma once
// The colours of the tray items, for a panel known to be dark or light, or of a shade nobody could tell.
// Whatever the shade, every colour an item draws in stands at least 3:1 from the panel (the contrast
// asked of graphics and of text this large): the metric's graph and the alert colour too, since a
// strained item is the one the person most needs to read.
#include <QColor>
#include <optional>

#include "records/Metric.h"
#include "ui/kit/Theme.h"

namespace vt::ui::trayInk {

// Relative luminance of an sRGB colour, 0 for black to 1 for white.
double luminance(const QColor& c);
// `c`, darkened in its own hue as far as it takes to stand `ratio` from a light `ground`.
QColor deepened(const QColor& c, const QColor& ground, double ratio = 3.0);

// The light panels the tray is drawn for reach down to this grey; a colour that reads on it reads on
// every lighter one.
inline const QColor lightGround{0xE0, 0xE0, 0xE0};

// Where the panel's shade is unknown the ink is white and the icon rings it in near-black, which reads
// on a dark ground by its ink and on a light one by its ring.
inline QColor ink(std::optional<bool> dark) { return dark.value_or(true) ? QColor(255, 255, 255) : QColor(0, 0, 0); }
inline std::optional<QColor> halo(std::optional<bool> dark) {
    if (dark) return std::nullopt;
    return QColor(20, 20, 20, 230);
}
// The faint line the graph's bars stand on.
inline QColor baseline(std::optional<bool> dark) { return withOpacity(ink(dark), 0.18); }
// The metric's pastel on a dark panel; on a light one its line colour, deepened where that is too pale.
QColor graph(Metric metric, std::optional<bool> dark);
// Coral on a dark panel (and ringed on one of unknown shade); on a light one, where coral stands barely
// 2:1, the deeper red the kit gives alerts on light grounds.
QColor alert(std::optional<bool> dark);

}  // namespace vt::ui::trayInk

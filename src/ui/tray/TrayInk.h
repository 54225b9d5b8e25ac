#pragma once
// The colours of the tray items, for a panel known to be dark or light, or of a shade nobody could tell.
#include <QColor>
#include <optional>

#include "records/Metric.h"
#include "ui/kit/Theme.h"

namespace vt::ui::trayInk {

// Where the panel's shade is unknown the ink is white and the icon rings it in near-black, which reads
// on a dark ground by its ink and on a light one by its ring.
inline QColor ink(std::optional<bool> dark) { return dark.value_or(true) ? QColor(255, 255, 255) : QColor(0, 0, 0); }
inline std::optional<QColor> halo(std::optional<bool> dark) {
    if (dark) return std::nullopt;
    return QColor(20, 20, 20, 230);
}
// The faint line the graph's bars stand on.
inline QColor baseline(std::optional<bool> dark) { return withOpacity(ink(dark), 0.18); }
inline QColor graph(Metric metric, std::optional<bool> dark) {
    return dark.value_or(true) ? Theme::pastel(metric) : Theme::paper.stroke(metric);
}
inline QColor alert() { return QColor::fromRgbF(1.0f, 0.54f, 0.42f); }

}  // namespace vt::ui::trayInk

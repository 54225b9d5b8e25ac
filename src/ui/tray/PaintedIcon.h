#pragma once
// An icon that keeps its drawing procedure instead of a bitmap. Tray hosts ask for the icon at sizes of
// their own (the panel's icon size, the screen's scale); each is painted afresh at that scale, so text
// and bars stay sharp where a resampled bitmap would blur.
#include <QIcon>
#include <QSizeF>
#include <functional>

class QPainter;

namespace vt::ui {

// `paint` draws in points with the top-left corner at the origin, within `size`. The icon lists the
// natural size at 1× and 2× as its own sizes; at any other size it is scaled to fit, centred.
QIcon paintedIcon(QSizeF size, std::function<void(QPainter&)> paint);

}  // namespace vt::ui

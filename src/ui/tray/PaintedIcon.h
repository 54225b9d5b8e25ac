#pragma once
// An icon that keeps its drawing procedure instead of a bitmap. Tray hosts ask for the icon at sizes of
// their own (the panel's icon size, the screen's scale); each is painted afresh at that scale, so text
// and bars stay sharp where a resampled bitmap would blur.
//
// Linux tray hosts give every item a square slot, whatever the picture's shape, and shrink a wide
// picture to fit its width: an item 60 points wide would be a few pixels tall there. An icon can
// therefore carry a second procedure for square slots, which lays out the same reading for a square.
#include <QColor>
#include <QIcon>
#include <QSizeF>
#include <functional>
#include <optional>

class QPainter;

namespace vt::ui {

struct PaintedIconSpec {
    // The natural size, in points, and what fills it: drawn with the top-left corner at the origin.
    QSizeF size;
    std::function<void(QPainter&)> paint;
    // What fills a square of `side` device pixels, drawn in pixels with the top-left corner at the
    // origin; without it a square is filled by the natural drawing, scaled to fit and centred.
    std::function<void(QPainter&, int side)> square;
    // A ring of this colour around everything drawn, about a pixel wide at tray sizes, so the drawing
    // reads on a ground of unknown colour.
    std::optional<QColor> halo;
};

// The icon lists the square sizes tray hosts ask for (16 to 48 pixels) when it has a square drawing,
// and else its natural size at 1× and 2×. Asked for a square it paints the square drawing; asked for
// any other size, the natural one scaled to fit, centred.
QIcon paintedIcon(PaintedIconSpec spec);
QIcon paintedIcon(QSizeF size, std::function<void(QPainter&)> paint);

// The square sizes a tray host asks for: the usual panel icon sizes at 1× and 2×.
inline constexpr int traySquareSizes[] = {16, 22, 24, 32, 44, 48};

// Adds a ring of `colour` around what `img` holds, `radius` pixels wide, beneath it.
void addHalo(QImage& img, const QColor& colour, int radius);

}  // namespace vt::ui

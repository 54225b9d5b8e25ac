#pragma once
// An icon that keeps its drawing procedure instead of a bitmap. Tray hosts ask for the icon at sizes of
// their own (the panel's icon size, the screen's scale); each is painted afresh at that scale, so text
// and bars stay sharp where a resampled bitmap would blur.
//
// Linux tray hosts give every item a slot of their own shape, whatever the picture's: a square, or one a
// little taller (trayer's 22 × 24 and 22 × 28), and shrink a wide picture to fit its width: an item 60
// points wide would be a few pixels tall there. An icon can therefore carry a second, compact procedure
// for a square, which lays out the same reading for the room such a slot leaves.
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
    // origin; without it every slot is filled by the natural drawing, scaled to fit and centred.
    std::function<void(QPainter&, int side)> square;
    // A ring of this colour around everything drawn, about a pixel wide at tray sizes, so the drawing
    // reads on a ground of unknown colour.
    std::optional<QColor> halo;
};

// The icon lists the square sizes tray hosts ask for (16 to 48 pixels) when it has a square drawing,
// and else its natural size at 1× and 2×. The layout follows the room a slot gives, not its exact shape:
// a slot that takes the natural drawing at its whole height (within a pixel) gets that, scaled to fit;
// any other (square, a little taller or wider, narrow or tall) gets the square drawing in the largest
// square it holds, centred, whose figure is then the larger of the two.
QIcon paintedIcon(PaintedIconSpec spec);
QIcon paintedIcon(QSizeF size, std::function<void(QPainter&)> paint);

// The square sizes a tray host asks for: the usual panel icon sizes at 1× and 2×.
inline constexpr int traySquareSizes[] = {16, 22, 24, 32, 44, 48};

// Whether a slot of `slot` (any unit) gets the square drawing of an icon whose natural size is
// `natural`: where the natural drawing, scaled to fit, would fall short of the slot's height.
bool compactSlot(QSizeF natural, QSizeF slot);

// Adds a ring of `colour` around what `img` holds, `radius` pixels wide, beneath it.
void addHalo(QImage& img, const QColor& colour, int radius);

}  // namespace vt::ui

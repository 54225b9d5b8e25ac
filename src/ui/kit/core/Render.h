#pragma once
// Rendering to an image at an exact scale. QWidget::grab() takes the screen's device-pixel ratio;
// these take the one asked for (the share card at 1, the panel at 2).
#include <QColor>
#include <QImage>
#include <QSize>
#include <functional>

class QPainter;
class QRectF;
class QWidget;

namespace vt::ui {

// Renders `w` (laid out at its current size, or its size hint when it has none) into an image of
// size × dpr device pixels. `ground` fills the image first; an opaque ground gives an opaque image.
QImage renderWidget(QWidget* w, double dpr, QColor ground = Qt::transparent);
// Paints with `draw` in logical coordinates into an image of `size` at `dpr`.
QImage renderPainted(QSize size, double dpr, const std::function<void(QPainter&)>& draw,
                     QColor ground = Qt::transparent);

// Paints with `draw` into a transparent layer the size of `r` at the painter's device-pixel ratio and
// lays the layer down at `opacity`, so overlapping parts fade as one picture (a disabled control),
// not each on its own.
void paintLayer(QPainter& p, const QRectF& r, double opacity, const std::function<void(QPainter&)>& draw);

// Draws `image` scaled to cover `square` (cropped to it, centred) with smooth interpolation: app icons.
void paintImageFill(QPainter& p, const QImage& image, const QRectF& square);

}  // namespace vt::ui

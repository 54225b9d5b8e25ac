#pragma once
// Shape helpers shared by every painted control.
#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

class QPainter;

namespace vt::ui {

// A rounded rectangle with continuous (curvature-smoothed) corners: each corner is three cubic curves
// reaching about 1.53·r along each edge, clamped to half the shorter side.
QPainterPath continuousRoundedRect(const QRectF& r, double radius);
// The pen of every outline: round caps and joins, miter limit 10.
QPen roundPen(const QColor& c, double width);
// A border of `width` lying inside `r` (the shape's edge is the border's outer edge). Axis-aligned,
// so it is drawn without antialiasing to keep 1-point lines crisp.
void strokeInside(QPainter& p, const QRectF& r, const QColor& c, double width = 1);
void fillRect(QPainter& p, const QRectF& r, const QColor& c);

}  // namespace vt::ui

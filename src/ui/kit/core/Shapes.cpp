#include "ui/kit/core/Shapes.h"

#include <QPainter>
#include <algorithm>

namespace vt::ui {

namespace {
// How far a continuous corner reaches along each edge, in corner radii, and the control offsets of its
// three curves (the curve runs from the edge into a short circular middle and back).
constexpr double reach = 1.52866483;
constexpr double c1 = 1.08849323;
constexpr double c2 = 0.86840689;
constexpr double m1 = 0.63149399;
constexpr double m2 = 0.07491100;
constexpr double k1 = 0.37282392;
constexpr double k2 = 0.16905899;
}  // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const QRectF r = rect.normalized();
    const double limit = std::min(r.width(), r.height()) / 2;
    double rad = std::max(0.0, radius);
    if (rad * reach > limit) rad = limit / reach;
    if (rad <= 0) {
        path.addRect(r);
        return path;
    }
    const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    path.moveTo(l + reach * rad, t);
    // top right
    path.lineTo(rt - reach * rad, t);
    path.cubicTo(rt - c1 * rad, t, rt - c2 * rad, t, rt - m1 * rad, t + m2 * rad);
    path.cubicTo(rt - k1 * rad, t + k2 * rad, rt - k2 * rad, t + k1 * rad, rt - m2 * rad, t + m1 * rad);
    path.cubicTo(rt, t + c2 * rad, rt, t + c1 * rad, rt, t + reach * rad);
    // bottom right
    path.lineTo(rt, b - reach * rad);
    path.cubicTo(rt, b - c1 * rad, rt, b - c2 * rad, rt - m2 * rad, b - m1 * rad);
    path.cubicTo(rt - k2 * rad, b - k1 * rad, rt - k1 * rad, b - k2 * rad, rt - m1 * rad, b - m2 * rad);
    path.cubicTo(rt - c2 * rad, b, rt - c1 * rad, b, rt - reach * rad, b);
    // bottom left
    path.lineTo(l + reach * rad, b);
    path.cubicTo(l + c1 * rad, b, l + c2 * rad, b, l + m1 * rad, b - m2 * rad);
    path.cubicTo(l + k1 * rad, b - k2 * rad, l + k2 * rad, b - k1 * rad, l + m2 * rad, b - m1 * rad);
    path.cubicTo(l, b - c2 * rad, l, b - c1 * rad, l, b - reach * rad);
    // top left
    path.lineTo(l, t + reach * rad);
    path.cubicTo(l, t + c1 * rad, l, t + c2 * rad, l + m2 * rad, t + m1 * rad);
    path.cubicTo(l + k2 * rad, t + k1 * rad, l + k1 * rad, t + k2 * rad, l + m1 * rad, t + m2 * rad);
    path.cubicTo(l + c2 * rad, t, l + c1 * rad, t, l + reach * rad, t);
    path.closeSubpath();
    return path;
}

QPen roundPen(const QColor& c, double width) {
    QPen pen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

void strokeInside(QPainter& p, const QRectF& r, const QColor& c, double width) {
    if (width <= 0 || r.width() <= 0 || r.height() <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Four bands instead of a stroked rectangle: corners are covered once, so translucent lines keep
    // one shade all round.
    const double w = std::min(width, std::min(r.width(), r.height()) / 2);
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRect(r);
    ring.addRect(r.adjusted(w, w, -w, -w));
    p.drawPath(ring);
    p.restore();
}

void fillRect(QPainter& p, const QRectF& r, const QColor& c) { p.fillRect(r, c); }

}  // namespace vt::ui

#pragma once
// Animation with the kit's named curves, and one switch that turns every animation off (tests and
// screenshots): with motion off, an animation jumps straight to its end value.
#include <QEasingCurve>
#include <functional>

class QObject;
class QPainter;
class QPixmap;
class QRectF;
class QVariantAnimation;

namespace vt::ui {

namespace Motion {
void setEnabled(bool on);
bool enabled();
}  // namespace Motion

enum class Curve { linear, easeOut, easeInOut };
// easeOut is the cubic Bézier (0,0)-(0.58,1); easeInOut (0.42,0)-(0.58,1).
QEasingCurve easing(Curve c);

// Runs `onValue` with the eased progress 0→1 over `ms` milliseconds; the animation belongs to `owner`
// and ends with it. With motion off, `onValue(1)` runs at once and nothing is returned. `done` runs
// after the last value either way.
QVariantAnimation* animate(QObject* owner, int ms, Curve curve, std::function<void(double)> onValue,
                           std::function<void()> done = {});
// A back-and-forth loop: progress runs 0→1 over `ms` along the curve, then 1→0, for ever. Start it when
// the owner is shown and stop it when hidden. With motion off, `onValue(0)` runs once and nothing is
// returned.
QVariantAnimation* animateRepeating(QObject* owner, int ms, Curve curve, std::function<void(double)> onValue);
// The value of the back-and-forth loop at `t` in 0…1 of one full cycle.
double autoreverse(double t, const QEasingCurve& curve);

// Paints a snapshot scaled about the centre of `r` and faded, for scale-and-opacity transitions.
void paintTransition(QPainter& p, const QPixmap& snapshot, const QRectF& r, double scale, double opacity);

}  // namespace vt::ui

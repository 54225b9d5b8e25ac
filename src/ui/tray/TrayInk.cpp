/*
 * Picks the graph and alert colours of the tray items for a dark, light or unknown panel shade,
 * treating unknown as dark. On light panels the graph takes the paper theme's stroke, darkened
 * until its luminance contrast with lightGround suffices.
 */
#include "ui/tray/TrayInk.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vt::ui::trayInk {

namespace {
double linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
}  // namespace

double luminance(const QColor& c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

QColor deepened(const QColor& c, const QColor& ground, double ratio) {
    // Each channel scaled by the same factor keeps the hue; black stands out from any light ground.
    QColor out = c;
    // A colour that already reaches the ratio comes back untouched. Otherwise each pass takes
    // another 2 % off the original channels; against lightGround, luminance about 0.745, a ratio
    // of 3 is met once the colour's luminance falls to about 0.215. If no step reaches the ratio,
    // the last and darkest one is returned.
    for (double keep = 1; keep > 0 && contrast(out, ground) < ratio; keep -= 0.02)
        out = QColor::fromRgbF(float(c.redF() * keep), float(c.greenF() * keep), float(c.blueF() * keep), c.alphaF());
    return out;
}

QColor graph(Metric metric, std::optional<bool> dark) {
    if (dark.value_or(true)) return Theme::pastel(metric);
    // Worked out once per metric: the colours are fixed.
    static const std::array<QColor, allMetrics.size()> light = [] {
        std::array<QColor, allMetrics.size()> out;
        for (size_t i = 0; i < out.size(); ++i) out[i] = deepened(Theme::paper.stroke(allMetrics[i]), lightGround);
        return out;
    }();
    const auto at = std::find(allMetrics.begin(), allMetrics.end(), metric);
    return at == allMetrics.end() ? Theme::paper.stroke(metric) : light[size_t(at - allMetrics.begin())];
}

QColor alert(std::optional<bool> dark) {
    return dark.value_or(true) ? QColor::fromRgbF(1.0f, 0.54f, 0.42f) : Theme::paper.dangerText();
}

}  // namespace vt::ui::trayInk

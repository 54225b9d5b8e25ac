#pragma once
// Pixel probes for rendered images: colours compared with a small tolerance, and counts of pixels that
// differ from a sentinel ground, so "nothing drawn" shows.
#include <QColor>
#include <QImage>
#include <cstdlib>

namespace vt::ui::test {

inline const QColor sentinel{255, 0, 255};

inline bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// `over` laid at `opacity` on an opaque `under`.
inline QColor blend(QColor under, QColor over, double opacity) {
    auto mix = [opacity](int u, int o) { return int(u + (o - u) * opacity + 0.5); };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()), mix(under.blue(), over.blue()));
}

// The colour at logical point (x, y) of an image with a device-pixel ratio.
inline QColor at(const QImage& img, double x, double y) {
    const double dpr = img.devicePixelRatio();
    return img.pixelColor(int(x * dpr), int(y * dpr));
}

// Device pixels inside [x0, x1) × [y0, y1) (logical) that differ from `ground`.
inline int changed(const QImage& img, QColor ground, double x0, double y0, double x1, double y1) {
    const double dpr = img.devicePixelRatio();
    int n = 0;
    for (int y = int(y0 * dpr); y < int(y1 * dpr) && y < img.height(); ++y)
        for (int x = int(x0 * dpr); x < int(x1 * dpr) && x < img.width(); ++x)
            if (x >= 0 && y >= 0 && !near(img.pixelColor(x, y), ground, 0)) ++n;
    return n;
}

}  // namespace vt::ui::test

#pragma once
// How well a tray picture reads on a panel: the picture laid over the panel's ground, and the rows that
// its readable ink spans, readable meaning a contrast of at least 3:1 with the ground (the WCAG ratio
// for text this large and for graphics).
#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>

namespace vt::ui::test {

inline double luminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

inline double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Ink {
    int pixels = 0;        // pixels that stand out from the ground by the ratio
    int height = 0;        // rows from the first to the last such pixel
    double best = 1;       // the highest contrast of any pixel
};

inline Ink readableInk(const QImage& picture, const QColor& ground, double ratio = 3.0) {
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    Ink ink;
    int top = img.height(), bottom = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const double a = c.alphaF();
            const QColor over = QColor::fromRgbF(float(c.redF() * a + ground.redF() * (1 - a)),
                                                 float(c.greenF() * a + ground.greenF() * (1 - a)),
                                                 float(c.blueF() * a + ground.blueF() * (1 - a)));
            const double k = contrast(over, ground);
            ink.best = std::max(ink.best, k);
            if (k < ratio) continue;
            ++ink.pixels;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    ink.height = bottom >= top ? bottom - top + 1 : 0;
    return ink;
}

// The grounds the tests lay pictures on: XFCE's stock dark panel, a light panel, and XFCE's panel with
// its dark mode off.
inline const QColor darkPanel{0x35, 0x35, 0x35};
inline const QColor lightPanel{0xf0, 0xf0, 0xf0};
inline const QColor xfceLightPanel{0xf6, 0xf5, 0xf4};

}  // namespace vt::ui::test

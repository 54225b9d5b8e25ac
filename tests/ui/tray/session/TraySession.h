#pragma once
// The session the tray's session tests run in: a private X display and a private session bus, both
// started by the test program's main before Qt, which reads them once at start.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <algorithm>
#include <map>

#include "support/Services.h"

namespace vt::test {

PrivateBus& sessionBus();

// The ground of a panel along the top (or the bottom) of the screen, `height` pixels high: the commonest
// colour there.
inline QColor panelGround(int height, bool bottom = false) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const int top = bottom ? screen->geometry().height() - height : 0;
    const QImage strip = screen->grabWindow(0, 0, top, -1, height).toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x) ++counts[strip.pixel(x, y) & 0xffffff];
    if (counts.empty()) return {};
    const auto most =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return QColor::fromRgb(most->first);
}

}  // namespace vt::test

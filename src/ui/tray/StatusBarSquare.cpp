// The reading laid out for a square tray slot. Linux tray hosts give each item a square of 16 to 24
// pixels (twice that at scale 2) and shrink any wider picture to fit it, so an item's natural drawing,
// two to four times as wide as it is tall, would shrink to a few pixels of height there. In a square the
// number alone fills the height, without its label (the tooltip names the metric) and without the
// percent sign; two lines share the height; the graph keeps the bars that fit whole pixels.
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/kit/Fonts.h"
#include "ui/tray/StatusBar.h"
#include "ui/tray/TrayInk.h"

namespace vt::ui {

namespace {

// A whole-pixel font whose capitals (and digits) are `cap` pixels tall.
QFont capFont(int cap) {
    QFont f = Font::menuMono(11, Weight::semibold);
    f.setPixelSize(100);
    const double ratio = QFontMetricsF(f).capHeight() / 100;
    f.setPixelSize(std::max(1, int(std::lround(cap / (ratio > 0.3 ? ratio : 0.7)))));
    return f;
}

// Draws `s` centred across `side` with its baseline at `baseline`, narrowed as much as it must be to
// fit between the margins.
void drawFitted(QPainter& p, const QString& s, int cap, double baseline, int side, double margin, const QColor& colour) {
    const QFont f = capFont(cap);
    const double width = QFontMetricsF(f).horizontalAdvance(s);
    if (width <= 0) return;
    const double room = side - 2 * margin;
    const double squeeze = std::min(1.0, room / width);
    p.save();
    p.translate((side - width * squeeze) / 2, baseline);
    p.scale(squeeze, 1);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(QPointF(0, 0), s);
    p.restore();
}

// What a line says in a square: a percentage without its sign, a one-letter lead ("↑", "R") without
// the space after it.
QString squareText(const std::string& line) {
    QString s = QString::fromStdString(line);
    if (s.endsWith(QLatin1Char('%'))) s.chop(1);
    if (s.size() > 2 && s[1] == QLatin1Char(' ')) s.remove(1, 1);
    return s;
}

// The newest levels that fit whole-pixel bars into `area`, standing on its bottom edge.
void drawBars(QPainter& p, const QRectF& area, int side, std::span<const double> levels, Metric metric,
              std::optional<bool> dark) {
    const int unit = std::max(1, int(std::lround(side / 22.0)));
    const int barWidth = unit, gap = unit;
    const int fit = std::max(1, int((area.width() + gap) / (barWidth + gap)));
    const int count = std::min(14, fit);
    const double left = area.left() + (area.width() - (count * (barWidth + gap) - gap)) / 2;
    p.fillRect(QRectF(area.left(), area.bottom() - unit, area.width(), unit), trayInk::baseline(dark));
    const QColor colour = trayInk::graph(metric, dark);
    const size_t have = levels.size();
    for (int i = 0; i < count; ++i) {
        // Zeros in front where fewer levels than bars were given.
        const size_t back = size_t(count - 1 - i);
        const double level = back < have ? levels[have - 1 - back] : 0;
        double h = unit;
        if (level >= 1) h = area.height() - unit;
        else if (level > 0) h = std::max(double(unit), std::round((area.height() - unit) * level));
        p.fillRect(QRectF(std::round(left + i * (barWidth + gap)), area.bottom() - unit - h, barWidth, h), colour);
    }
}

}  // namespace

void StatusBar::paintSquare(QPainter& p, int side, Metric metric, MenuMode mode, const Reading& r,
                            std::span<const double> graph, std::optional<bool> dark) {
    if (side <= 0) return;
    const QColor fg = trayInk::ink(dark);
    const QColor value = r.strained ? trayInk::alert(dark) : fg;
    const double margin = std::max(1, int(std::lround(side / 16.0)));
    const bool hasValue = mode != MenuMode::graph && !r.lines.empty();

    if (!hasValue) {
        if (mode != MenuMode::value)
            drawBars(p, QRectF(margin, margin, side - 2 * margin, side - 2 * margin), side, graph, metric, dark);
        return;
    }
    if (r.lines.size() >= 2) {
        const int cap = std::max(5, int(std::lround(side * 0.36)));
        const int gap = std::max(1, int(std::lround(side * 0.14)));
        const double top = std::floor((side - (2 * cap + gap)) / 2.0);
        drawFitted(p, squareText(r.lines[0]), cap, top + cap, side, margin, value);
        drawFitted(p, squareText(r.lines[1]), cap, top + 2 * cap + gap, side, margin, value);
        return;
    }
    if (mode == MenuMode::value) {
        const int cap = int(std::lround(side * 0.55));
        drawFitted(p, squareText(r.lines[0]), cap, std::floor((side + cap) / 2.0), side, margin, value);
        return;
    }
    // Both: the number on top, the graph in the strip beneath it.
    const int cap = std::max(std::min(8, side / 2), int(std::lround(side * 0.5)));
    const int gap = std::max(1, int(std::lround(side / 16.0)));
    drawFitted(p, squareText(r.lines[0]), cap, margin + cap, side, margin, value);
    const double top = margin + cap + gap;
    drawBars(p, QRectF(margin, top, side - 2 * margin, side - margin - top), side, graph, metric, dark);
}

}  // namespace vt::ui

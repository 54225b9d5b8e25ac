// The reading laid out for a square tray slot. Linux tray hosts give each item a slot of 16 to 24
// pixels across (twice that at scale 2), square or a little taller than wide, and shrink any wider
// picture to fit it, so an item's natural drawing, two to four times as wide as it is tall, would shrink
// to a few pixels of height there. In a square the
// number alone fills the height, without its label (the tooltip names the metric) and without the
// percent sign; two lines share the height, each rate cut to a few characters; the graph keeps the
// bars that fit whole pixels. A dash for what the computer lacks stands under its label, or two such
// items would look alike.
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

// `s` centred across `side` with its baseline at `baseline`, narrowed as much as it must be to fit
// between the margins.
StatusBar::SquareText fitted(const QString& s, int cap, double baseline, int side, double margin) {
    StatusBar::SquareText t{s, capFont(cap), 0, baseline, 1};
    const double width = QFontMetricsF(t.font).horizontalAdvance(s);
    if (width <= 0) return t;
    t.squeeze = std::min(1.0, (side - 2 * margin) / width);
    t.left = (side - width * t.squeeze) / 2;
    return t;
}

// A rate in three characters at most, from the compact rate of a line ("888.8M", "300K", "0"): whole
// numbers below a thousand, else at most two digits and the unit letter ("1M" for 1.2M, "12M"), and
// tenths of the next unit for three-digit figures (".3M" for 300K).
QString shortRate(const QString& figure) {
    static const QString units = QStringLiteral("KMGTP");
    QString digits = figure;
    int unit = -1;
    if (!digits.isEmpty() && units.contains(digits.back())) {
        unit = int(units.indexOf(digits.back()));
        digits.chop(1);
    }
    bool ok = false;
    double v = digits.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0) return figure;
    for (int i = 0; i <= unit; ++i) v *= 1000;
    if (std::round(v) < 1000) return QString::number(std::round(v), 'f', 0);
    int k = 0;
    while (k + 1 < units.size() && v >= 999.5 * 1000) {
        v /= 1000;
        ++k;
    }
    v /= 1000;  // now in units[k], from 1 up
    if (std::round(v) < 100) return QString::number(std::round(v), 'f', 0) + units[k];
    if (k + 1 >= units.size()) return QString::number(std::round(v), 'f', 0) + units[k];
    const double tenths = std::round(v / 100);
    return (tenths >= 10 ? QStringLiteral("1") : QStringLiteral(".") + QString::number(tenths, 'f', 0)) + units[k + 1];
}

// What a line says in a square: a percentage without its sign; a one-letter lead ("↑", "R") without
// the space after it, and its rate cut short.
QString squareText(const std::string& line) {
    QString s = QString::fromStdString(line);
    if (s.endsWith(QLatin1Char('%'))) s.chop(1);
    if (s.size() > 2 && s[1] == QLatin1Char(' ')) return s.left(1) + shortRate(s.mid(2));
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

double margin(int side) { return std::max(1, int(std::lround(side / 16.0))); }

// Where the graph goes in the number-and-graph layout: the strip beneath the number.
QRectF bothGraphArea(int side, int cap) {
    const int gap = std::max(1, int(std::lround(side / 16.0)));
    const double top = margin(side) + cap + gap;
    return QRectF(margin(side), top, side - 2 * margin(side), side - margin(side) - top);
}

int bothCap(int side) { return std::max(std::min(8, side / 2), int(std::lround(side * 0.5))); }

}  // namespace

std::vector<StatusBar::SquareText> StatusBar::squareTexts(int side, MenuMode mode, const Reading& r) {
    if (side <= 0 || r.lines.empty() || (mode == MenuMode::graph && !r.absent())) return {};
    const double m = margin(side);
    // Two lines share the height; a reading the computer lacks puts its label over the dash, in any mode.
    const std::vector<std::string> two =
        r.absent() ? std::vector<std::string>{r.label, r.lines.front()} : r.lines;
    if (two.size() >= 2) {
        const int cap = std::max(5, int(std::lround(side * 0.36)));
        const int gap = std::max(1, int(std::lround(side * 0.14)));
        const double top = std::floor((side - (2 * cap + gap)) / 2.0);
        return {fitted(squareText(two[0]), cap, top + cap, side, m),
                fitted(squareText(two[1]), cap, top + 2 * cap + gap, side, m)};
    }
    if (mode == MenuMode::value) {
        const int cap = int(std::lround(side * 0.55));
        return {fitted(squareText(r.lines[0]), cap, std::floor((side + cap) / 2.0), side, m)};
    }
    // Both: the number on top, the graph in the strip beneath it.
    const int cap = bothCap(side);
    return {fitted(squareText(r.lines[0]), cap, m + cap, side, m)};
}

void StatusBar::paintSquare(QPainter& p, int side, Metric metric, MenuMode mode, const Reading& r,
                            std::span<const double> graph, std::optional<bool> dark) {
    if (side <= 0) return;
    const QColor colour = r.strained ? trayInk::alert(dark) : trayInk::ink(dark);
    const std::vector<SquareText> texts = squareTexts(side, mode, r);
    for (const SquareText& t : texts) {
        p.save();
        p.translate(t.left, t.baseline);
        p.scale(t.squeeze, 1);
        p.setFont(t.font);
        p.setPen(colour);
        p.drawText(QPointF(0, 0), t.text);
        p.restore();
    }
    if (texts.empty()) {
        const double m = margin(side);
        if (mode != MenuMode::value) drawBars(p, QRectF(m, m, side - 2 * m, side - 2 * m), side, graph, metric, dark);
    } else if (mode == MenuMode::both && texts.size() == 1) {
        drawBars(p, bothGraphArea(side, bothCap(side)), side, graph, metric, dark);
    }
}

}  // namespace vt::ui

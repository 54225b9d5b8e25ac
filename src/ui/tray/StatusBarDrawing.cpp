// How a tray item looks: its size, its graph bars, and the painting of the number and the graph.
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "fmt/Fmt.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Theme.h"
#include "ui/tray/PaintedIcon.h"
#include "ui/tray/StatusBar.h"
#include "ui/tray/TrayInk.h"

namespace vt::ui {

namespace {
using trayInk::ink;
using trayInk::halo;
constexpr double itemHeight = 18;
constexpr double graphWidth = 27;
constexpr double bothGap = 4;
constexpr int barCount = 14;
constexpr double barPitch = 1.92, barWidth = 1.5, barMaxHeight = 12;
constexpr double graphFloor = itemHeight - 3;  // the bars stand on this line, 3 points above the bottom

// Fonts come in whole pixel sizes, and 7.5 or 8.5 would round up: text is set in a font ten times the
// size and drawn under a tenth scale, so sizes and widths are exact at every scale.
constexpr double tenfold = 10;

struct TrayFont {
    QFont font;  // at ten times the size
    QFontMetricsF metrics;

    TrayFont(double size, Weight weight, double tracking = 0) : font(make(size, weight, tracking)), metrics(font) {}

    double width(const QString& s) const { return metrics.horizontalAdvance(s) / tenfold; }
    double descent() const { return metrics.descent() / tenfold; }
    // Draws `s` with the bottom of its line box (the baseline less the descent) at `bottom`, in item
    // coordinates with y growing downwards.
    void draw(QPainter& p, const QString& s, double x, double bottom, const QColor& color) const {
        p.save();
        p.translate(x, bottom - descent());
        p.scale(1 / tenfold, 1 / tenfold);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QPointF(0, 0), s);
        p.restore();
    }

private:
    static QFont make(double size, Weight weight, double tracking) {
        QFont f = Font::menuMono(size, weight);
        f.setPixelSize(int(std::lround(size * tenfold)));
        if (tracking != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, tracking * tenfold);
        return f;
    }
};

const TrayFont& labelFont() {
    static const TrayFont f(7.5, Weight::semibold, 0.4);
    return f;
}
const TrayFont& valueFont(size_t lines) {
    static const TrayFont one(11, Weight::medium);
    static const TrayFont two(8.5, Weight::medium);
    return lines >= 2 ? two : one;
}

QString text(const std::string& s) { return QString::fromStdString(s); }

bool showsGraph(MenuMode mode) { return mode != MenuMode::value; }
bool showsValue(MenuMode mode) { return mode != MenuMode::graph; }

// The widest text the value could need, so the width never follows the current value. A °F reading has
// one more letter than the °C one, so the heat item's sample follows the unit.
QString widthSample(Metric metric, size_t lines) {
    if (lines >= 2) return QStringLiteral("\u2191 888.8M");
    if (metric == Metric::heat) return Fmt::fahrenheit.load(std::memory_order_relaxed) ? QStringLiteral("188°F") : QStringLiteral("188°");
    return QStringLiteral("100%");
}
}  // namespace

QSizeF StatusBar::itemSize(Metric metric, MenuMode mode, const Reading& r) {
    double value = 0;
    if (showsValue(mode)) {
        const size_t lines = r.lines.size();
        value = std::ceil(std::max(valueFont(lines).width(widthSample(metric, lines)), labelFont().width(text(r.label))));
    }
    const double graph = showsGraph(mode) ? graphWidth : 0;
    const double gap = mode == MenuMode::both ? bothGap : 0;
    return {graph + gap + value + 2, itemHeight};
}

std::array<QRectF, 14> StatusBar::graphBars(std::span<const double> levels) {
    if (levels.size() > barCount) levels = levels.last(barCount);
    const size_t padding = barCount - levels.size();
    std::array<QRectF, 14> bars;
    for (size_t i = 0; i < barCount; ++i) {
        const double level = i < padding ? 0 : levels[i - padding];
        double h = 1;
        if (level >= 1) h = barMaxHeight;
        else if (level >= 0) h = std::max(barMaxHeight * level, 1.0);  // also false for not-a-number
        bars[i] = QRectF(1 + barPitch * double(i), graphFloor - h, barWidth, h);
    }
    return bars;
}

void StatusBar::paint(QPainter& p, Metric metric, MenuMode mode, const Reading& r, std::span<const double> graph,
                      std::optional<bool> dark) {
    const QColor fg = ink(dark);
    // A reading the computer lacks has no graph to show: its name and the dash stand at the start.
    if (r.absent()) mode = MenuMode::value;
    if (showsGraph(mode)) {
        p.fillRect(QRectF(1, graphFloor, 26.88, 0.5), trayInk::baseline(dark));
        for (const QRectF& b : graphBars(graph)) p.fillRect(b, trayInk::graph(metric, dark));
    }
    if (!showsValue(mode) || r.lines.empty()) return;
    const double x = mode == MenuMode::both ? graphWidth + bothGap + 1 : 1;
    const QColor value = r.strained ? trayInk::alert(dark) : fg;
    const TrayFont& font = valueFont(r.lines.size());
    if (r.lines.size() >= 2) {
        font.draw(p, text(r.lines[0]), x, itemHeight - 8.5, value);
        font.draw(p, text(r.lines[1]), x, itemHeight, value);
    } else {
        labelFont().draw(p, text(r.label), x, itemHeight - 10.5, withOpacity(fg, 0.6));
        font.draw(p, text(r.lines[0]), x, itemHeight + 1.5, value);
    }
}

QIcon StatusBar::draw(Metric metric, MenuMode mode, const Reading& reading, std::span<const double> graph,
                      std::optional<bool> dark) {
    std::vector<double> levels(graph.begin(), graph.end());
    if (levels.size() > barCount) levels.erase(levels.begin(), levels.end() - barCount);
    PaintedIconSpec spec;
    spec.size = itemSize(metric, mode, reading);
    spec.paint = [=](QPainter& p) { paint(p, metric, mode, reading, levels, dark); };
    spec.square = [=](QPainter& p, int side) { paintSquare(p, side, metric, mode, reading, levels, dark); };
    spec.halo = halo(dark);
    return paintedIcon(std::move(spec));
}

void StatusBar::paintMark(QPainter& p, std::optional<bool> dark) {
    const QColor fg = ink(dark);
    p.save();
    p.setPen(QPen(fg, 1.4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2, 2, 14, 14).adjusted(0.7, 0.7, -0.7, -0.7));
    p.restore();
    // Bars 2.4 wide standing 4 points above the bottom.
    for (auto [x, h] : {std::pair{4.5, 5.0}, {8.0, 9.5}, {11.5, 7.0}}) p.fillRect(QRectF(x, itemHeight - 4 - h, 2.4, h), fg);
}

QIcon StatusBar::mark(std::optional<bool> dark) {
    PaintedIconSpec spec;
    spec.size = QSizeF(itemHeight, itemHeight);
    spec.paint = [dark](QPainter& p) { paintMark(p, dark); };
    spec.halo = halo(dark);
    return paintedIcon(std::move(spec));
}

}  // namespace vt::ui

/*
 * Draws the day's card at a fixed size, onto a given painter or into an image. The work runs in
 * three steps: texts() turns the card's data into finished strings, layout() measures those
 * strings and stacks the rows from top to bottom, and paint() draws each string into its
 * rectangle. Measuring and drawing take their fonts from the same style functions, so a change to
 * one of them moves both together. Labels, values, tile boxes and tile grounds are matched by
 * index, as are the app names and their boxes, so their orders must agree.
 */
#include "ui/pages/share/ShareCardView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/PlatformWords.h"
#include "fmt/Fmt.h"
#include "ui/kit/Chrome.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Strips.h"
#include "ui/kit/core/Render.h"
#include "ui/kit/core/Shapes.h"

namespace vt::ui {

namespace {

constexpr double contentWidth = ShareCardView::width - 2 * ShareCardView::inset;  // 1088
constexpr double markSize = 40;
constexpr double brandSpacing = 14;
constexpr double tileSpacing = 14;
constexpr double tileInset = 22;
constexpr double tileStackSpacing = 18;
constexpr double captionSpacing = 8;
constexpr double captionSquare = 9;
constexpr double tileBorder = 2;
constexpr double stripSpacing = 8;
constexpr double barHeight = 70;
constexpr double busiestSpacing = 10;
constexpr double flexibleMinimum = 8;  // the least gap a flexible space leaves

QString qs(const std::string& s) { return QString::fromStdString(s); }

TextStyle textStyle(const QFont& font, double tracking, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    TextStyle s;
    s.font = font;
    s.tracking = tracking;
    s.align = align;
    return s;
}

TextStyle nameStyle() { return textStyle(Font::ui(30, Weight::semibold), -1); }
TextStyle dateStyle() { return textStyle(Font::mono(18, Weight::medium), 2, Qt::AlignRight | Qt::AlignVCenter); }
TextStyle titleStyle() { return textStyle(Font::display(64), -2.6); }
TextStyle captionStyle() { return capsStyle(Font::mono(14, Weight::semibold), 1.6); }
TextStyle stripCaptionStyle() { return capsStyle(Font::mono(13, Weight::semibold), 1.6); }
TextStyle busiestStyle() { return capsStyle(Font::mono(15, Weight::semibold), 2); }
TextStyle gpuStyle() { return textStyle(Font::mono(15), 0, Qt::AlignRight | Qt::AlignVCenter); }

// Rows start on whole points, so the rules, borders and marks between them land on whole pixels.
double lineHeight(const TextStyle& s) { return std::ceil(QFontMetricsF(styledFont(s)).height()); }
double idealWidth(const QString& text, const TextStyle& s) { return idealTextSize(text, s).width(); }

QString title() { return QStringLiteral("My %1 today").arg(QLatin1String(platform::computer)); }
QString productName() { return QStringLiteral("Vantory"); }
QString busiestWord() { return QStringLiteral("Busiest"); }
QString stripCaption() { return QStringLiteral("CPU through the day"); }

// Indexed by tile, from left to right, in the order in which texts() lists the labels and values.
const std::array<QColor, 4>& tileGrounds() {
    static const std::array<QColor, 4> grounds{Theme::peach(), Theme::lavender(), Theme::sky(), Theme::butter()};
    return grounds;
}

}  // namespace

// Removes " GPU" together with its leading space, wherever it occurs: "X1 GPU" becomes "X1". A
// name that is just "GPU" stays whole, so the corner is not left blank.
QString ShareCardView::gpuLabel(const std::string& name) {
    const QString raw = qs(name);
    if (raw == QLatin1String("GPU")) return raw;
    return QString(raw).remove(QStringLiteral(" GPU"));
}

// Gives one value per slot, as a fraction: 50 percent becomes 0.5. An empty slot becomes 0 instead
// of being skipped, so later bars keep their place in the day; a gap therefore looks the same as
// an idle slot.
std::vector<double> ShareCardView::stripValues(const std::vector<std::optional<HistoryPoint>>& cpuDay) {
    std::vector<double> values;
    values.reserve(cpuDay.size());
    for (const auto& slot : cpuDay) values.push_back(slot ? slot->value / 100 : 0);
    return values;
}

ShareCardView::Texts ShareCardView::texts(const ShareCardView& card) {
    // Stands in when the card has no snapshot, so the fallbacks below can read live values without
    // testing the pointer each time.
    static const Snapshot empty;
    const Snapshot& live = card.snapshot ? *card.snapshot : empty;
    Texts t;
    t.date = qs(Fmt::dayOnly(card.date)).toUpper();
    t.labels = {QStringLiteral("CPU, average"), QStringLiteral("Memory, peak"), QStringLiteral("Data moved"),
                QStringLiteral("Disk written")};
    // The day's average and peak come first, and the live reading is used only where they are
    // missing. cpuAvg is in percent while the formatter takes a fraction as live.cpu.total does,
    // so 42 is passed as 0.42.
    t.values = {
        qs(Fmt::percent(card.cpuAvg ? *card.cpuAvg / 100 : live.cpu.total)),
        qs(card.memPeak ? Fmt::mem(*card.memPeak) : Fmt::mem(live.memory.used())),
        qs(Fmt::bytes(card.totals.netInToday + card.totals.netOutToday)),
        qs(Fmt::bytes(card.totals.diskWrittenToday)),
    };
    // Stops at three names or at the end of a shorter list. The name is filled in by the last
    // arg(), so a "%1" inside an app's name is left as it is.
    for (size_t i = 0; i < card.top.size() && i < 3; ++i)
        t.apps.push_back(QStringLiteral("%1. %2").arg(i + 1).arg(qs(Fmt::isolated(card.top[i].name))));
    t.gpu = card.gpuPresent ? gpuLabel(card.gpuName) : QStringLiteral("No GPU");
    return t;
}

// Fits the wanted widths into the budget, returning them unchanged when they already fit. For 100,
// 300 and 500 in 600: the first is below its even share of 200 and keeps 100, then 500 is left for
// two, so each gets 250.
std::vector<double> ShareCardView::shareWidths(const std::vector<double>& wanted, double budget) {
    std::vector<double> out(wanted.size(), 0);
    // The caller subtracts fixed parts from the row and may end below zero. That counts as no
    // room, which gives widths of zero and not negative ones.
    budget = std::max(0.0, budget);
    const double total = std::accumulate(wanted.begin(), wanted.end(), 0.0);
    if (total <= budget) return wanted;
    // Fill from the narrowest: each name keeps its width while that is below an even share of what is
    // left; the widest names share the remainder equally.
    std::vector<size_t> order(wanted.size());
    // Sorts positions and leaves the widths where they are, so each result can be written back to
    // its name's own place.
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return wanted[a] < wanted[b]; });
    double left = budget;
    for (size_t k = 0; k < order.size(); ++k) {
        // Divides by the names not yet served, this one included. Going from narrow to wide,
        // whatever a short name leaves unused raises the share of those after it.
        const double share = left / double(order.size() - k);
        const double w = std::min(std::max(0.0, wanted[order[k]]), share);
        out[order[k]] = w;
        left -= w;
    }
    return out;
}

// Works from the strings alone and draws nothing. A running y holds the top of the next row, so a
// taller font or a larger gap pushes everything below it down.
ShareCardView::Layout ShareCardView::layout(const Texts& texts) {
    Layout l;
    const double left = inset;
    const double right = width - inset;

    // Brand row: the mark, the name and, at the right, the date, centred on one line.
    const double brandHeight = std::max({markSize, lineHeight(nameStyle()), lineHeight(dateStyle())});
    double y = inset;
    // The rounding keeps the mark off half pixels: 7 points of spare height put it 4 down, not
    // 3.5.
    l.mark = QRectF(left, y + std::round((brandHeight - markSize) / 2), markSize, markSize);
    const double nameLeft = left + markSize + brandSpacing;
    const double nameWidth = idealWidth(productName(), nameStyle());
    l.name = QRectF(nameLeft, y, nameWidth, brandHeight);
    const double dateLeft = nameLeft + nameWidth + flexibleMinimum;
    // The date gives way, not the name: it gets at most the space left after the name and the
    // smallest gap.
    const double dateWidth = std::min(idealWidth(texts.date, dateStyle()), right - dateLeft);
    l.date = QRectF(right - dateWidth, y, dateWidth, brandHeight);
    y += brandHeight + 30;

    l.title = QRectF(left, y, contentWidth, lineHeight(titleStyle()));
    y = l.title.bottom() + 30;

    // Four tiles sharing the width; every tile as tall as the tallest, which is any of them, since the
    // rows inside have fixed heights.
    const double tileWidth = (contentWidth - 3 * tileSpacing) / 4;
    // The caption line is as tall as the larger of its text and its square, so neither reaches
    // into the value below.
    const double captionRow = std::max(captionSquare, lineHeight(captionStyle()));
    const double valueHeight = lineHeight(valueStyle());
    const double tileHeight = 2 * tileInset + captionRow + tileStackSpacing + valueHeight;
    for (size_t i = 0; i < l.tiles.size(); ++i) {
        Tile& tile = l.tiles[i];
        // Three gaps of 14 leave 1046 points, so a tile is 261.5 wide and each next one starts
        // 275.5 further right. Every second tile is therefore half a point off the first, which
        // paint() has to allow for.
        tile.box = QRectF(left + double(i) * (tileWidth + tileSpacing), y, tileWidth, tileHeight);
        const QRectF inner = tile.box.adjusted(tileInset, tileInset, -tileInset, -tileInset);
        tile.square = QRectF(inner.left(), inner.top() + std::round((captionRow - captionSquare) / 2), captionSquare,
                             captionSquare);
        const double captionLeft = tile.square.right() + captionSpacing;
        tile.caption = QRectF(captionLeft, inner.top(), inner.right() - captionLeft, captionRow);
        // After the insets, 261.5 - 44 = 217.5 points remain for the value.
        tile.value = QRectF(inner.left(), inner.top() + captionRow + tileStackSpacing, inner.width(), valueHeight);
    }
    y += tileHeight + 28;

    l.stripCaption = QRectF(left, y, contentWidth, lineHeight(stripCaptionStyle()));
    l.bars = QRectF(left, l.stripCaption.bottom() + stripSpacing, contentWidth, barHeight);
    // Lies inside the lowest point of the bars, not under them, so it adds no height and has to be
    // painted after them.
    l.baseline = QRectF(left, l.bars.bottom() - 1, contentWidth, 1);
    y = l.bars.bottom() + 24;

    // Busiest row: the word, up to three apps, a flexible space, the GPU at the right. The GPU keeps
    // its width up to a third of the row; the apps share what is left.
    const double rowHeight =
        std::max({lineHeight(busiestStyle()), lineHeight(appStyle()), lineHeight(gpuStyle())});
    const double busiestWidth = idealWidth(busiestWord(), busiestStyle());
    l.busiest = QRectF(left, y, busiestWidth, rowHeight);
    // A third of the row is about 362 points. The cap keeps a long GPU name from squeezing out the
    // apps.
    const double gpuWidth = std::min(idealWidth(texts.gpu, gpuStyle()), contentWidth / 3);
    l.gpu = QRectF(right - gpuWidth, y, gpuWidth, rowHeight);
    std::vector<double> wanted;
    for (const QString& app : texts.apps) wanted.push_back(idealWidth(app, appStyle()));
    // Everything in the row that cannot shrink, apart from the GPU: the word, a gap before each
    // app, and two gaps plus the smallest flexible space before the GPU. With three apps that is
    // the word plus 30 + 20 + 8 = 58 points.
    const double fixed = busiestWidth + busiestSpacing * double(wanted.size()) + 2 * busiestSpacing + flexibleMinimum;
    // One width comes back per name, in the same order, so l.apps and texts.apps have equal length
    // and paint() can walk both with one index.
    const std::vector<double> widths = shareWidths(wanted, contentWidth - fixed - gpuWidth);
    double x = l.busiest.right();
    for (double w : widths) {
        x += busiestSpacing;
        l.apps.emplace_back(x, y, w, rowHeight);
        x += w;
    }
    return l;
}

TextStyle ShareCardView::valueStyle() {
    TextStyle s = textStyle(Font::display(46), -1.8);
    s.minimumScale = 0.5;
    return s;
}

TextStyle ShareCardView::appStyle() { return textStyle(Font::ui(22, Weight::medium), 0); }

void ShareCardView::paint(QPainter& p, const ShareCardView& card) {
    const Theme t = cardTheme(card.style);
    // Built once and used for both measuring and drawing, so each rectangle belongs to exactly the
    // string drawn in it.
    const Texts tx = texts(card);
    const Layout l = layout(tx);
    // Paired with the restore at the end, so the caller's painter gets its render hints back.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A transparent card skips the fill, so whatever the painter already holds shows between the
    // tiles.
    if (isOpaque(card.style)) p.fillRect(QRectF(0, 0, width, height), t.bg());

    BrandMark::paint(p, l.mark);
    drawText(p, l.name, productName(), nameStyle(), t.ink());
    drawText(p, l.date, tx.date, dateStyle(), t.ink2());
    drawText(p, l.title, title(), titleStyle(), t.ink());

    for (size_t i = 0; i < l.tiles.size(); ++i) {
        const Tile& tile = l.tiles[i];
        // The ground is laid like the border, without antialiasing, so a tile that starts on a half
        // point shows no pale sliver outside its border.
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(tile.box, tileGrounds()[i]);
        p.restore();
        strokeInside(p, tile.box, Theme::onPastel(), tileBorder);
        // Limits the reduced opacity to the square and the caption. Without the restore, the value
        // and the later tiles would be drawn faint too.
        p.save();
        p.setOpacity(0.7);
        p.fillRect(tile.square, Theme::onPastel());
        drawText(p, tile.caption, tx.labels[i], captionStyle(), Theme::onPastel());
        p.restore();
        drawText(p, tile.value, tx.values[i], valueStyle(), Theme::onPastel());
    }

    drawText(p, l.stripCaption, stripCaption(), stripCaptionStyle(), t.ink3());
    BarStrip::paint(p, l.bars, stripValues(card.cpuDay), Theme::peach(), 1, 1);
    // Comes after the bars, because it shares their lowest point and would otherwise be covered.
    p.fillRect(l.baseline, t.line2());

    drawText(p, l.busiest, busiestWord(), busiestStyle(), t.ink3());
    for (size_t i = 0; i < l.apps.size(); ++i) drawText(p, l.apps[i], tx.apps[i], appStyle(), t.ink());
    drawText(p, l.gpu, tx.gpu, gpuStyle(), t.ink3());
    p.restore();
}

QImage ShareCardView::image(const ShareCardView& card) {
    // Chooses the same ground that paint() fills for the opaque styles. paint() still does its own
    // fill, so it gives the same card on a painter that was not prepared here.
    const QColor ground = isOpaque(card.style) ? cardTheme(card.style).bg() : QColor(Qt::transparent);
    return renderPainted(QSize(width, height), 1, [&](QPainter& p) { paint(p, card); }, ground);
}

}  // namespace vt::ui

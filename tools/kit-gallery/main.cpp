// kit-gallery [output folder]: writes gallery-night.png and gallery-paper.png (2×) showing every sticker,
// the palette roles, the fixed pastels, the metric colours and the type faces.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <cstdio>
#include <functional>

#include "ui/kit/Fonts.h"
#include "ui/kit/Stickers.h"
#include "ui/kit/Theme.h"
#include "ui/kit/core/Render.h"
#include "ui/kit/core/Shapes.h"
#include "ui/kit/core/TextPainter.h"

using namespace vt;
using namespace vt::ui;

// Declared here by hand, without a header, so name and parameters must match the definitions or
// the link fails. Both return 0 on success and 1 if a picture could not be written, and neither
// creates the folder.
int writeControlsGallery(const QDir& out);  // GalleryControls.cpp
int writeChartsGallery(const QDir& out);    // GalleryCharts.cpp

namespace {

constexpr int pageWidth = 1180;
// An int, so divisions of the page width below go through a double; otherwise the eight sticker
// cells would be 137 wide instead of 137.5.
constexpr int margin = 40;

// A string_view need not end in a zero byte, so its length is passed along.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The shared look of section titles and small labels. Callers that need a variation change their
// own copy, as the sticker names do to drop the capitals.
TextStyle caption() {
    TextStyle s;
    s.font = Font::mono(10, Weight::medium);
    s.tracking = 1;
    s.upper = true;
    s.align = Qt::AlignLeft | Qt::AlignTop;
    return s;
}

TextStyle plain(QFont font, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
    TextStyle s;
    s.font = font;
    s.align = align;
    return s;
}

// Draws one section (caption, then content) and moves `y` below it.
class Page {
public:
    Page(QPainter& p, const Theme& t) : p_(p), t_(t) {}
    // Runs `body` before moving on, so it may capture locals by reference. A section takes its
    // height plus 62: 34 for caption and rule, 28 below. The height isn't enforced, so it has to
    // match what the body draws.
    void section(const QString& title, double height, const std::function<void(QRectF)>& body) {
        drawText(p_, QRectF(margin, y, pageWidth - 2 * margin, 14), title, caption(), t_.ink3());
        p_.fillRect(QRectF(margin, y + 20, pageWidth - 2 * margin, 1), t_.line());
        body(QRectF(margin, y + 34, pageWidth - 2 * margin, height));
        y += 34 + height + 28;
    }
    // Public because the title block is drawn without `section` and moves it by hand.
    double y = margin;

private:
    QPainter& p_;
    const Theme& t_;
};

QString hexName(const QColor& c) {
    // HexRgb leaves out the alpha, so a translucent colour gets it added as a fraction: alpha 128
    // is written as @0.50 after the hex digits.
    QString s = c.name(QColor::HexRgb).toUpper();
    if (c.alpha() < 255) s += QStringLiteral(" @%1").arg(c.alphaF(), 0, 'f', 2);
    return s;
}

// Paints the whole gallery and returns the height it took.
double paintGallery(QPainter& p, const Theme& t, double height) {
    // `height` serves only this fill. The measuring pass gives 0, which fills nothing and leaves
    // the returned height unaffected.
    p.fillRect(QRectF(0, 0, pageWidth, height), t.bg());
    Page page(p, t);

    // Title block.
    drawText(p, QRectF(margin, page.y, 700, 40), t.dark ? "Kit gallery · night" : "Kit gallery · paper",
             [] { TextStyle s = plain(Font::display(30)); s.tracking = -1.1; return s; }(), t.ink());
    drawText(p, QRectF(margin, page.y + 42, 900, 20),
             "Every sticker, the palette roles, the fixed pastels, the metric colours and the type faces.",
             plain(Font::ui(13)), t.ink2());
    // The subtitle ends 62 below the top, and 28 more gives the same space that follows a section.
    page.y += 90;

    // Stickers at their natural 48-unit size, named.
    const auto all = allStickers();
    const int perRow = 8;
    const double cellW = (pageWidth - 2 * margin) / double(perRow), cellH = 92;
    // Rounds up so that a part-filled last row gets its space: 32 stickers make 4 rows, 33 make 5.
    // New stickers therefore lengthen the page by themselves.
    const int rows = (int(all.size()) + perRow - 1) / perRow;
    page.section("Stickers · 48 pt", rows * cellH, [&](QRectF area) {
        for (size_t i = 0; i < all.size(); ++i) {
            const double x = area.left() + double(i % perRow) * cellW, y = area.top() + double(i / perRow) * cellH;
            // Drawn 8 smaller than its cell in both directions, which leaves the gaps between
            // neighbours.
            p.fillRect(QRectF(x + 4, y, cellW - 8, cellH - 8), t.panel());
            strokeInside(p, QRectF(x + 4, y, cellW - 8, cellH - 8), t.line());
            paintSticker(p, all[i], QRectF(x + cellW / 2 - 24, y + 8, 48, 48), t);
            drawText(p, QRectF(x + 4, y + 62, cellW - 8, 16), text(toString(all[i])),
                     [] { TextStyle s = caption(); s.upper = false; s.tracking = 0.3; s.align = Qt::AlignCenter; return s; }(),
                     t.ink2());
        }
    });

    // The same stickers at the sizes the interface uses.
    page.section("Sizes · 34 · 20 · 14 pt", 44, [&](QRectF area) {
        double x = area.left();
        for (double size : {34.0, 20.0, 14.0}) {
            for (StickerName s : {StickerName::overview, StickerName::apps, StickerName::cpu, StickerName::agent,
                                  StickerName::settings, StickerName::alerts}) {
                // Centres the smaller sizes on the 34-high row: 20 starts 7 lower, 14 starts 10
                // lower.
                paintSticker(p, s, QRectF(x, area.top() + (34 - size) / 2, size, size), t);
                x += size + 10;
            }
            x += 30;
        }
    });

    // Colour roles of the palette.
    struct Role {
        const char* name;
        QColor colour;
    };
    const Role roles[] = {
        {"bg", t.bg()},         {"side", t.side()},         {"panel", t.panel()},   {"well", t.well()},
        {"hover", t.hover()},   {"line", t.line()},         {"line2", t.line2()},   {"edge", t.edge()},
        {"ink", t.ink()},       {"ink2", t.ink2()},         {"ink3", t.ink3()},     {"sel", t.sel()},
        {"selInk", t.selInk()}, {"good", t.good()},         {"warnText", t.warnText()},
        {"dangerText", t.dangerText()}, {"accent", t.accent()}, {"danger", t.danger()},
    };
    const int roleCols = 6;
    const double roleW = (pageWidth - 2 * margin) / double(roleCols), roleH = 58;
    // The three rows are written out, not worked out: 18 roles in 6 columns fill them exactly. A
    // nineteenth would be drawn over the space below unless this is raised.
    page.section("Palette roles", 3 * roleH, [&](QRectF area) {
        for (size_t i = 0; i < std::size(roles); ++i) {
            const double x = area.left() + double(i % roleCols) * roleW, y = area.top() + double(i / roleCols) * roleH;
            const QRectF swatch(x, y, 44, 44);
            // The panel colour goes underneath so that a translucent role is seen as it looks on a
            // panel; an opaque one covers it.
            p.fillRect(swatch, t.panel());
            p.fillRect(swatch, roles[i].colour);
            strokeInside(p, swatch, t.line2());
            drawText(p, QRectF(x + 52, y + 6, roleW - 56, 16), roles[i].name, plain(Font::ui(13, Weight::medium)), t.ink());
            drawText(p, QRectF(x + 52, y + 24, roleW - 56, 14), hexName(roles[i].colour), plain(Font::mono(10)), t.ink3());
        }
    });

    // Fixed pastels as tiles with onPastel ink.
    struct Pastel {
        const char* name;
        QColor colour;
        StickerName sticker;
    };
    const Pastel pastels[] = {
        {"mint", Theme::mint(), StickerName::history},  {"lavender", Theme::lavender(), StickerName::mcp},
        {"sky", Theme::sky(), StickerName::network},     {"peach", Theme::peach(), StickerName::agent},
        {"pink", Theme::pink(), StickerName::fan},       {"butter", Theme::butter(), StickerName::power},
        {"aqua", Theme::aqua(), StickerName::server},    {"coral", Theme::coral(), StickerName::quit},
        {"onPastel", Theme::onPastel(), StickerName::appearance},
    };
    // Nine tiles and eight gaps of 10, about 113 each. The 9 and the 8 have to follow the length
    // of `pastels`, or the row no longer fits the page.
    const double tileW = (pageWidth - 2 * margin - 8 * 10) / 9.0;
    page.section("Fixed pastels", 96, [&](QRectF area) {
        for (size_t i = 0; i < std::size(pastels); ++i) {
            const QRectF tile(area.left() + double(i) * (tileW + 10), area.top(), tileW, 96);
            p.fillRect(tile, pastels[i].colour);
            strokeInside(p, tile, t.edge());
            // Picks out onPastel by its position, so it has to remain the last entry of the table.
            const bool dark = i == std::size(pastels) - 1;
            // The pastels are the same in both themes, so the sticker's theme follows the tile and
            // not the page.
            paintSticker(p, pastels[i].sticker, QRectF(tile.left() + 10, tile.top() + 10, 34, 34),
                         dark ? Theme::night : Theme::paper);
            // onPastel is the ink for every other tile and would vanish on a tile of its own
            // colour, so that one is lettered in mint.
            const QColor ink = dark ? Theme::mint() : Theme::onPastel();
            drawText(p, QRectF(tile.left() + 10, tile.top() + 54, tileW - 20, 16), pastels[i].name,
                     plain(Font::ui(13, Weight::semibold)), ink);
            drawText(p, QRectF(tile.left() + 10, tile.top() + 72, tileW - 20, 14), hexName(pastels[i].colour),
                     plain(Font::mono(10)), ink);
        }
    });

    // Each metric: its pastel and its line colour in this palette.
    const double metricW = (pageWidth - 2 * margin - 6 * 10) / 7.0;
    page.section("Metrics · pastel and stroke", 110, [&](QRectF area) {
        for (size_t i = 0; i < allMetrics.size(); ++i) {
            const Metric m = allMetrics[i];
            const QRectF box(area.left() + double(i) * (metricW + 10), area.top(), metricW, 110);
            p.fillRect(box, t.panel());
            strokeInside(p, box, t.line());
            const QRectF tile(box.left() + 10, box.top() + 10, 40, 40);
            p.fillRect(tile, Theme::pastel(m));
            strokeInside(p, tile, t.edge());
            // The paper theme in both pictures, because the tile beneath is a pastel either way.
            // The inset of 5 leaves a 30-unit sticker in the 40-unit tile.
            paintSticker(p, stickerFor(m), tile.adjusted(5, 5, -5, -5), Theme::paper);
            drawText(p, QRectF(tile.right() + 8, tile.top() + 4, metricW - 60, 16), text(title(m)),
                     plain(Font::ui(13, Weight::medium)), t.ink());
            drawText(p, QRectF(tile.right() + 8, tile.top() + 22, metricW - 60, 14), hexName(t.stroke(m)),
                     plain(Font::mono(10)), t.ink3());
            QPainterPath wave;
            for (int k = 0; k <= 20; ++k) {
                const double x = box.left() + 10 + k * (metricW - 20) / 20;
                // Swings 14 around the line at 82, so the wave stays between 68 and 96 in a box
                // 110 high. Adding `i` shifts each metric's wave so they don't all look alike.
                const double y = box.top() + 82 + 14 * std::sin(k * 0.7 + double(i));
                // The first point has to be a move: a path starts at the origin, and a line there
                // would run in from the corner of the page.
                k == 0 ? wave.moveTo(x, y) : wave.lineTo(x, y);
            }
            // Save and restore keep the antialiasing to this curve; what is painted afterwards
            // gets the earlier setting back.
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.strokePath(wave, roundPen(t.stroke(m), 2));
            p.restore();
        }
    });

    // The faces, one line each, named by the face the table picks.
    struct Sample {
        QFont font;
        const char* label;
    };
    const Sample samples[] = {
        {Font::display(30), "display 30"},
        {Font::ui(16, Weight::light), "ui 16 light"},
        {Font::ui(16), "ui 16 regular"},
        {Font::ui(16, Weight::medium), "ui 16 medium"},
        {Font::ui(16, Weight::semibold), "ui 16 semibold"},
        {Font::ui(16, Weight::bold), "ui 16 bold"},
        {Font::mono(14), "mono 14 regular"},
        {Font::mono(14, Weight::medium), "mono 14 medium"},
        {Font::mono(14, Weight::semibold), "mono 14 semibold"},
    };
    double typeHeight = 0;
    // Has to add up the same steps as the body below, font height plus 8 per sample, because the
    // section needs its height before the body runs.
    for (const Sample& s : samples) typeHeight += QFontMetricsF(s.font).height() + 8;
    // The extra 60 holds the row of boxes under the samples: they start 4 below the last one and
    // are 40 high.
    page.section(Typeface::available() ? "Type · Geist and Geist Mono" : "Type · system fallback (Geist not loaded)",
                 typeHeight + 60, [&](QRectF area) {
        double y = area.top();
        for (const Sample& s : samples) {
            const double h = QFontMetricsF(s.font).height();
            drawText(p, QRectF(area.left(), y, 170, h), s.label, caption(), t.ink3());
            drawText(p, QRectF(area.left() + 180, y, area.width() - 180, h),
                     "Vantory 0123456789 · The quick brown fox jumps over the lazy dog · Rag 1.5 GB/s",
                     plain(s.font), t.ink());
            y += h + 8;
        }
        // Tracking, shrink-then-elide and wrapping as labels use them.
        TextStyle shrink = plain(Font::display(30), Qt::AlignLeft | Qt::AlignVCenter);
        shrink.tracking = -1.1;
        // Text at size 30 may shrink as far as 21 to fit the 260-wide box; what still doesn't fit
        // is cut.
        shrink.minimumScale = 0.7;
        const QRectF narrow(area.left(), y + 4, 260, 40);
        strokeInside(p, narrow, t.line2());
        drawText(p, narrow, "Sensors and sound on this computer", shrink, t.ink());
        TextStyle wrap = plain(Font::ui(13));
        wrap.lineLimit = 2;
        const QRectF box(area.left() + 290, y + 4, 300, 40);
        strokeInside(p, box, t.line2());
        drawText(p, box,
                 "Two lines at most: this note wraps at word boundaries and the rest of it is cut with an "
                 "ellipsis when it runs out of room.",
                 wrap, t.ink2());
        drawText(p, QRectF(area.left() + 620, y + 16, 300, 16), "tracked mono caption", caption(), t.ink2());
    });
    // Includes the 28 of space after the last section, which serves as the bottom edge of the
    // picture.
    return page.y;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform when constructed. "offscreen" lets
    // the tool run without a display; a value already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Fonts can be registered only once the application object exists, and everything below
    // measures or draws text, so it belongs exactly here.
    Typeface::registerFonts();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    // Missing parent folders are created too. The other two pages get the same folder and rely on
    // this check.
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "kit-gallery: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    // Lay the page out once on a throwaway image so the picture is exactly as tall as its content.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    double height = 0;
    {
        QPainter p(&probe);
        // The night theme stands for both: the height depends on fonts and item counts, not on
        // colours.
        height = paintGallery(p, Theme::night, 0);
    }
    int status = 0;
    for (const Theme& t : {Theme::night, Theme::paper}) {
        // The cast drops any fraction that the font heights bring in. That costs nothing visible,
        // as it falls in the empty space after the last section.
        const QImage img = renderPainted(QSize(pageWidth, int(height)), 2, [&](QPainter& p) { paintGallery(p, t, height); },
                                         t.bg());
        const QString path = out.filePath(t.dark ? "gallery-night.png" : "gallery-paper.png");
        if (img.save(path)) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "kit-gallery: cannot write %s\n", qPrintable(path));
            status = 1;
        }
    }
    // The status is combined, not replaced, so an earlier failure isn't lost, and the remaining
    // pages are written even after one.
    status |= writeControlsGallery(out);
    status |= writeChartsGallery(out);
    // Only a notice: with system fonts the pictures are still written, and the exit status stays
    // as it was.
    if (!Typeface::available()) std::fprintf(stderr, "kit-gallery: Geist not available, system fonts stand in\n");
    return status;
}

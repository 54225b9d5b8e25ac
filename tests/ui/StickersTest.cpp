#include <gtest/gtest.h>

#include <QPainter>

#include "UiProbe.h"
#include "ui/kit/Stickers.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Render.h"

namespace vt::ui {
namespace {

using test::at;
using test::changed;
using test::near;
using test::sentinel;

QImage drawn(StickerName s, double size, double dpr, const Theme& t, double margin = 8) {
    const int side = int(size + 2 * margin);
    return renderPainted(QSize(side, side), dpr,
                         [&](QPainter& p) { paintSticker(p, s, QRectF(margin, margin, size, size), t); }, sentinel);
}

TEST(Stickers, EveryStickerDrawsInsideItsBoxInBothPalettes) {
    for (const Theme& t : {Theme::night, Theme::paper}) {
        for (StickerName s : allStickers()) {
            SCOPED_TRACE(std::string(toString(s)) + (t.dark ? " night" : " paper"));
            const QImage img = drawn(s, 48, 2, t);
            // Something substantial is drawn in the 48-point box…
            EXPECT_GT(changed(img, sentinel, 8, 8, 56, 56), 48 * 48 * 4 / 12);
            // …and nothing outside it (the outlines of shapes at the box's edge stay within a point).
            const int total = changed(img, sentinel, 0, 0, 64, 64);
            EXPECT_EQ(total, changed(img, sentinel, 7, 7, 57, 57));
        }
    }
}

TEST(Stickers, LayerData) {
    EXPECT_EQ(allStickers().size(), 31u);
    size_t total = 0;
    for (StickerName s : allStickers()) {
        const auto data = layerData(s);
        EXPECT_GE(data.size(), 1u) << toString(s);
        EXPECT_LE(data.size(), 6u) << toString(s);
        total += data.size();
        for (const LayerData& l : data) {
            if (l.kind == LayerData::path) {
                EXPECT_LT(std::string_view(l.d).size(), 150u);
            }
            // Every layer shows something: a fill or an outline.
            EXPECT_TRUE(l.fill != LayerData::none || l.stroke >= 0) << toString(s);
        }
        // Built afresh, one drawable layer per layer, every path non-empty.
        const auto built = layers(s);
        ASSERT_EQ(built.size(), data.size());
        for (const StickerLayer& l : built) EXPECT_FALSE(l.path.isEmpty()) << toString(s);
    }
    EXPECT_EQ(total, 98u);
    EXPECT_EQ(layerData(StickerName::power).size(), 1u);
    EXPECT_EQ(layerData(StickerName::mcp).size(), 1u);
    EXPECT_EQ(layerData(StickerName::agent).size(), 6u);
    EXPECT_EQ(layerData(StickerName::fan).data(), layerData(StickerName::sensors).data());
    for (Metric m : allMetrics) EXPECT_EQ(metricOf(stickerFor(m)), m);
    EXPECT_EQ(metricOf(StickerName::server), std::nullopt);
    EXPECT_EQ(toString(stickerFor(Metric::heat)), "metric.heat");
}

TEST(Stickers, AppsTilesAtTheDefaultSize) {
    Sticker sticker(StickerName::apps);
    EXPECT_EQ(sticker.sizeHint(), QSize(20, 20));
    EXPECT_EQ(sticker.size(), 20);
    EXPECT_TRUE(sticker.accessibleName().isEmpty());
    EXPECT_EQ(sticker.focusPolicy(), Qt::NoFocus);
    const QImage img = renderWidget(&sticker, 4, sentinel);
    // Tile centres, in 48-unit box coordinates scaled to 20 points: 14.5 and 33.5 of 48.
    const double a = 14.5 * 20 / 48, b = 33.5 * 20 / 48;
    EXPECT_TRUE(near(at(img, a, a), Theme::peach()));
    EXPECT_TRUE(near(at(img, b, a), Theme::lavender()));
    EXPECT_TRUE(near(at(img, a, b), Theme::sky()));
    EXPECT_TRUE(near(at(img, b, b), Theme::mint()));
}

TEST(Stickers, HalfSizeHalvesEveryCoordinateAndWidth) {
    // At 24 points and twice the pixel density the device pixels are those of 48 points at 1×.
    const QImage full = drawn(StickerName::cpu, 48, 1, Theme::night, 0);
    const QImage half = drawn(StickerName::cpu, 24, 2, Theme::night, 0);
    ASSERT_EQ(full.size(), half.size());
    int differ = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            if (!near(full.pixelColor(x, y), half.pixelColor(x, y), 2)) ++differ;
    EXPECT_LE(differ, 2);
}

TEST(Stickers, LooseOutlinesFollowTheInkOthersStayDark) {
    // settings: the three lines are loose; at (38, 14) a line runs clear of the discs. The peach disc's
    // outline passes through (13.4 + 1, 14).
    for (const Theme& t : {Theme::night, Theme::paper}) {
        const QImage img = drawn(StickerName::settings, 48, 2, t, 0);
        EXPECT_TRUE(near(at(img, 38, 14), t.ink())) << t.dark;
        EXPECT_TRUE(near(at(img, 13.6, 14), Theme::onPastel())) << t.dark;
    }
    EXPECT_TRUE(near(at(drawn(StickerName::settings, 48, 2, Theme::night, 0), 38, 14), hex(0xECF1ED)));
}

TEST(Stickers, AppearanceOutlineRunsOverBothHalves) {
    const QImage img = drawn(StickerName::appearance, 48, 2, Theme::night, 0);
    EXPECT_TRUE(near(at(img, 16, 24), QColor(255, 255, 255)));
    EXPECT_TRUE(near(at(img, 32, 24), Theme::onPastel()));
    // The outline on the right half is drawn after the dark half, so it stays unbroken there too.
    EXPECT_TRUE(near(at(img, 41, 24), Theme::onPastel()));
    EXPECT_TRUE(near(at(img, 7, 24), Theme::onPastel()));
}

TEST(Stickers, WidgetReadsTheThemeOfItsParent) {
    QWidget paperRoot;
    setTheme(&paperRoot, Theme::paper);
    auto* onPaper = new Sticker(StickerName::settings, 48, &paperRoot);
    paperRoot.resize(48, 48);
    Sticker onNight(StickerName::settings, 48);
    EXPECT_TRUE(near(at(renderWidget(onPaper, 2, sentinel), 38, 14), Theme::paper.ink()));
    EXPECT_TRUE(near(at(renderWidget(&onNight, 2, sentinel), 38, 14), Theme::night.ink()));
}

}  // namespace
}  // namespace vt::ui

#include <gtest/gtest.h>

#include <QEvent>
#include <QPainter>
#include <memory>

#include "UiProbe.h"
#include "ui/kit/Stickers.h"
#include "ui/kit/Theme.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Render.h"
#include "ui/kit/core/Text.h"

namespace vt::ui {
namespace {

using test::at;
using test::near;
using test::sentinel;

QString name(const QColor& c) { return c.name(QColor::HexArgb); }

TEST(Theme, PalettesByRole) {
    struct Row {
        const char* role;
        QColor night, paper;
    };
    const Theme n = Theme::night, p = Theme::paper;
    const Row rows[] = {
        {"bg", n.bg(), p.bg()},
        {"side", n.side(), p.side()},
        {"line", n.line(), p.line()},
        {"sel", n.sel(), p.sel()},
        {"selInk", n.selInk(), p.selInk()},
        {"edge", n.edge(), p.edge()},
        {"warnText", n.warnText(), p.warnText()},
    };
    const std::pair<QColor, QColor> want[] = {
        {hex(0x141917), hex(0xF1EFEA)}, {hex(0x101413), hex(0xE9E6E0)}, {hex(0x2A322F), hex(0x121614, 0.12)},
        {hex(0xA6F0A6), hex(0x121614)}, {hex(0x0F1412), hex(0xA6F0A6)}, {hex(0x0F1412), hex(0x0F1412)},
        {hex(0xF6E7A4), hex(0x8A6A06)},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(name(rows[i].night), name(want[i].first)) << rows[i].role;
        EXPECT_EQ(name(rows[i].paper), name(want[i].second)) << rows[i].role;
    }
    // Night's hairlines are opaque; paper's are translucent ink.
    EXPECT_EQ(n.line2().alpha(), 255);
    EXPECT_NEAR(p.line2().alphaF(), 0.22, 0.002);
    EXPECT_EQ(n.edge(), Theme::onPastel());
    EXPECT_EQ(n.accent(), p.accent());
    EXPECT_EQ(n.danger(), Theme::coral());
}

TEST(Theme, EqualityAndDefault) {
    EXPECT_EQ(Theme::night, Theme(true));
    EXPECT_NE(Theme::night, Theme::paper);
    EXPECT_TRUE(Theme().dark);
    QWidget loose;
    EXPECT_EQ(themeOf(&loose), Theme::night);
    EXPECT_EQ(themeOf(nullptr), Theme::night);
    EXPECT_EQ(name(themeOf(&loose).bg()), name(hex(0x141917)));
}

TEST(Theme, HexIgnoresTheTopByteAndTakesOpacity) {
    const QColor c = hex(0x3FB49E);
    EXPECT_EQ(c.red(), 63);
    EXPECT_EQ(c.green(), 180);
    EXPECT_EQ(c.blue(), 158);
    EXPECT_EQ(c.alpha(), 255);
    EXPECT_EQ(hex(0xFF3FB49E), c);
    EXPECT_EQ(hex(0x123FB49E), c);
    EXPECT_NEAR(hex(0x3FB49E, 0.5).alphaF(), 0.5, 0.002);
    EXPECT_EQ(c.spec(), QColor::Rgb);
}

TEST(Theme, MetricColours) {
    const std::pair<Metric, uint32_t> paperStroke[] = {
        {Metric::cpu, 0xE07A45},     {Metric::memory, 0x7A66DE},  {Metric::gpu, 0x34A85A},
        {Metric::disk, 0xC39A12},    {Metric::network, 0x3F7FE6}, {Metric::battery, 0x23A08A},
        {Metric::heat, 0xDB5C93},
    };
    for (auto [m, rgb] : paperStroke) {
        EXPECT_EQ(Theme::paper.stroke(m), hex(rgb)) << toString(m);
        EXPECT_EQ(Theme::night.stroke(m), Theme::pastel(m)) << toString(m);
    }
    EXPECT_EQ(Theme::night.stroke(Metric::battery), Theme::aqua());
    EXPECT_EQ(Theme::pastel(Metric::cpu), Theme::peach());
    EXPECT_EQ(Theme::pastel(Metric::heat), Theme::pink());
    for (Lean l : allLeans) EXPECT_EQ(Theme::pastel(l), Theme::pastel(*metricFromString(toString(l))));
    EXPECT_EQ(Theme::pastel(Lean::network), Theme::sky());
}

// Counts the theme-changed events a widget receives.
class Listener final : public QWidget {
public:
    using QWidget::QWidget;
    int changes = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == themeChangedEvent()) ++changes;
        return QWidget::event(e);
    }
};

TEST(ThemeLookup, ThroughNestedWidgets) {
    QWidget root;
    auto* middle = new QWidget(&root);
    auto* leaf = new Listener(middle);
    EXPECT_EQ(themeOf(leaf), Theme::night);

    setTheme(&root, Theme::paper);
    EXPECT_EQ(themeOf(leaf), Theme::paper);
    EXPECT_EQ(leaf->changes, 1);
    // The same theme again is no change.
    setTheme(&root, Theme::paper);
    EXPECT_EQ(leaf->changes, 1);

    // A nearer setting wins; clearing it hands the subtree back to its ancestors.
    setTheme(middle, Theme::night);
    EXPECT_EQ(themeOf(leaf), Theme::night);
    EXPECT_EQ(themeOf(&root), Theme::paper);
    clearTheme(middle);
    EXPECT_EQ(themeOf(leaf), Theme::paper);
    EXPECT_EQ(leaf->changes, 3);

    // Moving a widget under another parent changes its theme with no further call.
    QWidget other;
    leaf->setParent(&other);
    EXPECT_EQ(themeOf(leaf), Theme::night);
    leaf->setParent(middle);
    EXPECT_EQ(themeOf(leaf), Theme::paper);
}

// A widget made where a themed one was freed (the allocator hands the same address straight back)
// starts with nothing set.
TEST(ThemeLookup, ASettingGoesWithItsWidget) {
    for (int round = 0; round < 8; ++round) {
        auto* scope = new QWidget;
        setTheme(scope, Theme::paper);
        setForeground(scope, Theme::onPastel());
        delete scope;
        const auto fresh = std::make_unique<QWidget>();
        EXPECT_EQ(themeOf(fresh.get()), Theme::night) << "round " << round;
        EXPECT_FALSE(foregroundOf(fresh.get()).has_value()) << "round " << round;
    }
}

TEST(ThemeLookup, PastelTileSetsPaperAndOnPastelInk) {
    // A night page holding a pastel tile: the tile sets paper and the onPastel foreground for what it
    // holds, and only for that.
    QWidget page;
    setTheme(&page, Theme::night);
    auto* outside = new Text("CPU", TextStyle{});
    outside->setParent(&page);
    auto* tile = new QWidget(&page);
    setTheme(tile, Theme::paper);
    setForeground(tile, Theme::onPastel());
    auto* inner = new QWidget(tile);
    auto* inside = new Text("CPU", TextStyle{}, inner);
    auto* sticker = new Sticker(StickerName::settings, 48, inner);

    EXPECT_EQ(themeOf(inside), Theme::paper);
    EXPECT_EQ(inside->effectiveColor(), Theme::onPastel());
    EXPECT_EQ(outside->effectiveColor(), Theme::night.ink());
    inside->setColor(hex(0xFF0000));
    EXPECT_EQ(inside->effectiveColor(), hex(0xFF0000));

    // The sticker's loose outline is read at paint time: dark on the tile, light after the tile goes.
    EXPECT_TRUE(near(at(renderWidget(sticker, 2, sentinel), 38, 14), Theme::paper.ink()));
    clearTheme(tile);
    EXPECT_TRUE(near(at(renderWidget(sticker, 2, sentinel), 38, 14), Theme::night.ink()));
}

}  // namespace
}  // namespace vt::ui

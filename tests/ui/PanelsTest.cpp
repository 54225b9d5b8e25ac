/*
 * Lays out panels, cards and tiles at known sizes, then checks their geometry and the colours
 * painted at chosen points. Geometry is read after a render, and colours come from an image drawn
 * over a sentinel ground, so a point still showing the sentinel was left unpainted. Sample points
 * are in the widget's own units although the images are rendered at scale 2.
 */
#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <memory>

#include "UiFixtures.h"
#include "UiProbe.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Panels.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Render.h"

namespace vt::ui {
namespace {

using test::at;
using test::near;
using test::sentinel;


// `w` laid out in a host of `size`, filling it.
std::unique_ptr<QWidget> hosted(QWidget* w, QSize size) {
    // The host's layout makes `w` its child, so the returned host must outlive every use of the
    // raw pointers to `w` and its content.
    auto host = std::make_unique<QWidget>();
    auto* box = new QVBoxLayout(host.get());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(w);
    host->resize(size);
    renderWidget(host.get(), 1);
    return host;
}

TEST(Panel, PaddingBorderAndHeight) {
    for (const Theme& t : {Theme::night, Theme::paper}) {
        SCOPED_TRACE(t.dark);
        auto* content = test::fixedBlock(40, 20);
        auto* panel = new Panel(content);
        const auto host = hosted(panel, {300, 200});
        setTheme(host.get(), t);
        // Padded by 16 on all sides, at the leading edge, centred in the height it is given; the card
        // keeps the padded height and the whole offered width.
        EXPECT_EQ(content->x(), 16);
        // The card is 20 + 2 * 16 = 52 high. In a height of 200 it starts near (200 - 52) / 2 =
        // 74, which puts the content near y 90.
        EXPECT_EQ(panel->card(), QRect(0, content->y() - 16, 300, 52));
        EXPECT_NEAR(content->geometry().center().y(), 100, 1);
        const QImage img = renderWidget(panel, 2, sentinel);
        const QRect card = panel->card();
        // Eight below the card's top is still inside the 16 of padding, so the bare ground shows
        // there.
        EXPECT_TRUE(near(at(img, 150, card.top() + 8), t.panel()));
        // At scale 2, an offset of 0.25 falls in the first row of image pixels, where the border
        // lies. A translucent line colour is expected mixed over the panel's ground, an opaque one
        // as it is.
        EXPECT_TRUE(near(at(img, 150, card.top() + 0.25), t.line().alpha() == 255 ? t.line() : test::blend(t.panel(), t.line(), t.line().alphaF())));
        EXPECT_TRUE(near(at(img, 150, card.top() - 4), sentinel));
    }
    // Padding 0: the border lies on the content's edge.
    auto* content = test::fixedBlock(40, 20);
    // The height equals the content's, so centring has no spare room to move it and the card
    // covers the whole widget.
    Panel tight(content, 0);
    tight.resize(100, 20);
    renderWidget(&tight, 1);
    EXPECT_EQ(content->geometry(), QRect(0, 0, 40, 20));
    EXPECT_EQ(tight.card(), QRect(0, 0, 100, 20));
}

TEST(Panel, WideContentTakesTheInnerWidth) {
    auto* rule = new Hairline;
    Panel panel(rule);
    panel.resize(200, 40);
    renderWidget(&panel, 1);
    EXPECT_EQ(rule->geometry().left(), 16);
    // Unlike the fixed block above, a hairline stretches: 200 less 16 on each side leaves 168.
    EXPECT_EQ(rule->width(), 200 - 32);
}

TEST(Floating, BlockBehindMovedRightAndDown) {
    auto* content = test::fixedBlock(60, 30);
    Floating f(content);
    // The default offset is 8, so 60 x 30 grows to 68 x 38. The block behind spans x 8 to 68 and y
    // 8 to 38, and only its right and bottom bands show past the content.
    EXPECT_EQ(f.sizeHint(), QSize(68, 38));
    const QImage img = renderWidget(&f, 2, sentinel);
    EXPECT_EQ(content->geometry(), QRect(0, 0, 60, 30));
    EXPECT_TRUE(near(at(img, 64, 20), Theme::mint()));   // right band
    EXPECT_TRUE(near(at(img, 30, 34), Theme::mint()));   // bottom band
    EXPECT_TRUE(near(at(img, 64, 4), sentinel));         // above the block's top
    EXPECT_TRUE(near(at(img, 4, 34), sentinel));         // left of the block
    // With an offset of 4 the right band is just x 60 to 64, hence the sample at 62.
    Floating toast(test::fixedBlock(60, 30), Theme::night.edge(), 4);
    EXPECT_EQ(toast.sizeHint(), QSize(64, 34));
    EXPECT_TRUE(near(at(renderWidget(&toast, 2, sentinel), 62, 20), Theme::night.edge()));
}

TEST(ModalCard, PanelGroundEdgeBorderAndTheMintBlock) {
    for (const Theme& t : {Theme::night, Theme::paper}) {
        SCOPED_TRACE(t.dark ? "night" : "paper");
        auto* content = new QWidget;
        content->setFixedHeight(40);
        ModalCard card(content, 100);
        setTheme(&card, t);
        // No host sizes this card, so it has to take its own preferred size before anything is
        // measured.
        card.adjustSize();
        // The given width of 100 and the content's height of 40 each grow by 8 for the block
        // behind.
        EXPECT_EQ(card.size(), QSize(108, 48));
        const QImage img = renderWidget(&card, 2, sentinel);
        EXPECT_EQ(card.card(), QRect(0, 0, 100, 40));
        EXPECT_TRUE(near(at(img, 50, 20), t.panel()));
        EXPECT_TRUE(near(at(img, 0.25, 20), t.edge()));
        EXPECT_TRUE(near(at(img, 99.75, 20), t.edge()));
        EXPECT_TRUE(near(at(img, 104, 20), Theme::mint()));
        EXPECT_TRUE(near(at(img, 50, 44), Theme::mint()));
        EXPECT_TRUE(near(at(img, 104, 4), sentinel));
    }
}

TEST(PastelTile, FillsTheOfferedRoomWithContentAtTheTop) {
    auto* first = test::fixedBlock(30, 10);
    auto* rule = new Hairline;
    auto* tile = new PastelTile(Theme::peach(), first);
    tile->add(rule);
    const auto host = hosted(tile, {240, 160});
    EXPECT_EQ(tile->size(), QSize(240, 160));
    // The inset is 14 at the sides and 12 at the top. The first block is 10 high, so the next item
    // starts at 12 + 10 = 22.
    EXPECT_EQ(first->mapTo(tile, QPoint(0, 0)), QPoint(14, 12));
    EXPECT_EQ(rule->mapTo(tile, QPoint(0, 0)), QPoint(14, 22));  // spacing 0
    EXPECT_EQ(rule->size(), QSize(240 - 28, 1));                 // the full inner width
    const QImage img = renderWidget(tile, 2, sentinel);
    // The content ends at y 23, so this point shows that the fill reaches down into the empty
    // room.
    EXPECT_TRUE(near(at(img, 120, 140), Theme::peach()));
    EXPECT_TRUE(near(at(img, 0.25, 80), Theme::night.edge()));
}

TEST(PastelTile, ContentReadsThePaperPaletteUnderNight) {
    QWidget page;
    setTheme(&page, Theme::night);
    auto* lab = new Lab("Fans");
    auto* num = new Num("1200");
    auto* tile = new PastelTile(Theme::pink(), lab, &page);
    tile->add(num);
    tile->resize(200, 100);
    renderWidget(tile, 1);
    // The paper palette holds inside the tile only: the page around it stays on night.
    EXPECT_EQ(themeOf(lab), Theme::paper);
    EXPECT_EQ(themeOf(&page), Theme::night);
    EXPECT_EQ(num->effectiveColor(), Theme::onPastel());
    // The caption's square is in paper's ink3, not night's.
    const QImage img = renderWidget(lab, 2, sentinel);
    EXPECT_TRUE(near(at(img, 3, lab->height() / 2.0), Theme::paper.ink3()));
    // Without this check, the one above would also pass if the two palettes' inks were too close
    // to tell apart.
    EXPECT_FALSE(near(at(img, 3, lab->height() / 2.0), Theme::night.ink3()));
}

}  // namespace
}  // namespace vt::ui

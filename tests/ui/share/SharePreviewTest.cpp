#include <gtest/gtest.h>

#include "UiProbe.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Render.h"
#include "ui/pages/share/SharePreview.h"

namespace vt::ui {
namespace {

using test::at;
using test::near;
using test::sentinel;

TEST(Checker, AlternateSquaresFromTheTopLeftCutAtTheEdges) {
    const auto squares = Checker::squares(QSizeF(600, 315));
    // 60 columns by 32 rows, half of them grey; the last row is 5 high.
    EXPECT_EQ(squares.size(), 60u * 32 / 2);
    EXPECT_EQ(squares.front(), QRectF(0, 0, 10, 10));
    EXPECT_EQ(squares[1], QRectF(20, 0, 10, 10));
    EXPECT_EQ(squares[30], QRectF(10, 10, 10, 10));
    EXPECT_EQ(squares.back(), QRectF(590, 310, 10, 5));
    const auto odd = Checker::squares(QSizeF(25, 12));
    EXPECT_EQ(odd, (std::vector<QRectF>{{0, 0, 10, 10}, {20, 0, 5, 10}, {10, 10, 10, 2}}));
    EXPECT_TRUE(Checker::squares(QSizeF(0, 0)).empty());
}

TEST(SharePreview, TheCardAtHalfSizeWithTheCheckerOnlyUnderTransparent) {
    for (const Theme& t : {Theme::night, Theme::paper}) {
        for (CardStyle style : allCardStyles) {
            SCOPED_TRACE(toString(style).toStdString() + (t.dark ? " in night" : " in paper"));
            ShareCardView card;
            card.style = style;
            SharePreview preview(card);
            setTheme(&preview, t);
            EXPECT_EQ(preview.size(), QSize(600, 315));
            const QImage img = renderWidget(&preview, 2, sentinel);
            const ShareCardView::Layout l = ShareCardView::layout(ShareCardView::texts(card));

            // The frame's border is the window's line2 over whatever lies under it (a clear checker square here).
            const QColor ground = style == CardStyle::clear ? sentinel : cardTheme(style).bg();
            const QColor border = t.line2();
            EXPECT_TRUE(near(at(img, 315, 0.25), test::blend(ground, border, border.alphaF())));
            // The card's first tile, at half its place.
            const QPointF tile = l.tiles[0].box.center() * 0.5;
            EXPECT_TRUE(near(at(img, tile.x(), l.tiles[0].box.bottom() * 0.5 - 3), Theme::peach()));
            // The ground: the card's own, or the checker's grey squares alternating with nothing.
            if (style == CardStyle::clear) {
                EXPECT_TRUE(near(at(img, 5, 305), test::blend(sentinel, Checker::grey(), Checker::grey().alphaF())));
                EXPECT_TRUE(near(at(img, 15, 305), sentinel));
            } else {
                EXPECT_TRUE(near(at(img, 5, 305), cardTheme(style).bg()));
                EXPECT_TRUE(near(at(img, 15, 305), cardTheme(style).bg()));
            }
        }
    }
}

}  // namespace
}  // namespace vt::ui

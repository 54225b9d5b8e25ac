/*
 * Checks the pixel face at three levels: its size and colours by tool name, the list of squares it
 * is built from, and the finished picture. The grid is 7 cells wide and 6 high, and positions
 * scale with the cell. The square list is tested without a widget, while the last test renders one
 * over the tile colour to show that the holes are really left open.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>

#include "UiProbe.h"
#include "ui/kit/PixelFace.h"
#include "ui/kit/Theme.h"
#include "ui/kit/core/Render.h"

namespace vt::ui {
namespace {

using test::at;
using test::near;

TEST(PixelFace, SizeFollowsTheCell) {
    // The default cell is 6, giving 7 * 6 = 42 by 6 * 6 = 36.
    EXPECT_EQ(PixelFace(Qt::red).sizeHint(), QSize(42, 36));
    EXPECT_EQ(PixelFace(Qt::red, 5).sizeHint(), QSize(35, 30));
    PixelFace face(Qt::red, 5);
    face.setCell(6);
    EXPECT_EQ(face.sizeHint(), QSize(42, 36));
}

TEST(PixelFace, ColorsByExactToolName) {
    struct Case {
        const char* tool;
        QColor tile, face;
    };
    // Matching is exact: another case, a trailing space or only part of a name falls back to the
    // aqua pair, as does an empty name.
    const Case cases[] = {
        {"Claude Code", Theme::peach(), hex(0xE58A57)},  {"Codex", Theme::lavender(), hex(0x8E7FE6)},
        {"Gemini CLI", Theme::sky(), hex(0x5B8FE8)},     {"Cursor Agent", Theme::pink(), hex(0xDE6FA0)},
        {"Aider", Theme::butter(), hex(0xD9A93A)},       {"Amp", Theme::butter(), hex(0xD9A93A)},
        {"claude code", Theme::aqua(), hex(0x3FB49E)},   {"", Theme::aqua(), hex(0x3FB49E)},
        {"Cursor", Theme::aqua(), hex(0x3FB49E)},        {"Claude Code ", Theme::aqua(), hex(0x3FB49E)},
    };
    for (const Case& c : cases) {
        const auto pair = PixelFace::colorFor(c.tool);
        EXPECT_EQ(pair.tile, c.tile) << c.tool;
        EXPECT_EQ(pair.face, c.face) << c.tool;
        EXPECT_EQ(pair.face.alpha(), 255) << c.tool;
    }
}

// Walks from the last square back, so a face square hidden under a bar does not count as showing
// its own colour. A point in no square gives false for any colour.
bool covers(const std::vector<PixelFace::Square>& squares, QPointF point, QColor colour) {
    // The last square drawn over a point decides its colour.
    for (auto it = squares.rbegin(); it != squares.rend(); ++it)
        if (it->rect.contains(point)) return it->color == colour;
    return false;
}

TEST(PixelFace, AwakeFaceHasEyeAndMouthHoles) {
    const QColor c = hex(0xE58A57);
    const auto squares = PixelFace::squares(c, 6, true);
    EXPECT_EQ(squares.size(), 27u);
    for (const auto& s : squares) {
        // Each square is 0.8 smaller than its cell, which leaves a gap to its neighbours: 6 - 0.8
        // = 5.2.
        EXPECT_DOUBLE_EQ(s.rect.width(), 5.2);
        EXPECT_DOUBLE_EQ(s.rect.height(), 5.2);
        EXPECT_EQ(s.color, c);
    }
    // The centres of the two eyes and the three mouth cells are not drawn; their neighbours are.
    for (QPointF hole : {QPointF(15, 15), QPointF(27, 15), QPointF(15, 27), QPointF(21, 27), QPointF(27, 27)}) {
        // A cell's centre is (index + 0.5) * 6, counting from 0: 15 is index 2, 21 is 3 and 27 is
        // 4. The eyes are thus in row 2 and the mouth in row 4.
        EXPECT_FALSE(covers(squares, hole, c)) << hole.x() << "," << hole.y();
    }
    EXPECT_TRUE(covers(squares, QPointF(21, 15), c));
    EXPECT_TRUE(covers(squares, QPointF(21, 3), c));   // the single pixel on top
    EXPECT_FALSE(covers(squares, QPointF(3, 3), c));   // its corners are empty
}

TEST(PixelFace, AsleepEyesAreClosedByADarkBar) {
    struct Case {
        double cell, barTop, barHeight;
    };
    // The bar starts 2.6 cells down and is 0.3 of a cell high: for a cell of 6 that is 15.6 and
    // 1.8.
    for (const Case& k : {Case{6, 15.6, 1.8}, Case{5, 13.0, 1.5}}) {
        const QColor c = hex(0x8E7FE6);
        const auto squares = PixelFace::squares(c, k.cell, false);
        std::vector<QRectF> bars;
        for (const auto& s : squares)
            if (s.color == Theme::onPastel()) bars.push_back(s.rect);
        // The loop below indexes both bars, so a wrong count has to stop the test here. It also
        // expects the left eye's bar first.
        ASSERT_EQ(bars.size(), 2u) << k.cell;
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(bars[i].top(), k.barTop, 1e-9);
            EXPECT_NEAR(bars[i].height(), k.barHeight, 1e-9);
            EXPECT_NEAR(bars[i].width(), k.cell - 0.8, 1e-9);
            EXPECT_NEAR(bars[i].left(), (i == 0 ? 2 : 4) * k.cell, 1e-9);
        }
        // The eye is filled above the bar; the mouth stays open.
        EXPECT_TRUE(covers(squares, QPointF(2.5 * k.cell, 2.2 * k.cell), c));
        EXPECT_FALSE(covers(squares, QPointF(3.5 * k.cell, 4.5 * k.cell), c));
    }
}

TEST(PixelFace, DrawnFaceShowsTheTileThroughItsHoles) {
    const auto [tile, face] = PixelFace::colorFor("Claude Code");
    auto draw = [&](bool awake) {
        PixelFace w(face, 6, awake);
        // At its preferred size the widget has no spare room, so the cell positions used above
        // hold in the image too.
        w.resize(w.sizeHint());
        return renderWidget(&w, 2, tile);
    };
    const QImage awake = draw(true), asleep = draw(false);
    EXPECT_TRUE(near(at(awake, 15, 15), tile));     // an eye
    EXPECT_TRUE(near(at(awake, 21, 27), tile));     // the mouth
    EXPECT_TRUE(near(at(awake, 9, 21), face));
    EXPECT_TRUE(near(at(asleep, 15, 13), face));    // the closed eye above its lid
    // The lid runs from 15.6 to 17.4, so 16.5 is its middle.
    EXPECT_TRUE(near(at(asleep, 15, 16.5), Theme::onPastel()));
    EXPECT_TRUE(near(at(asleep, 21, 27), tile));    // the mouth stays open
}

}  // namespace
}  // namespace vt::ui

/*
 * Pins down the meter, the bar strip and the line strip, which all draw levels from 0 to 1. The
 * static functions (clampLevel, Meter::fill, BarStrip::barValues and bars, LineStrip::points) are
 * checked first for exact numbers, without painting. The widgets are then rendered onto a known
 * background colour and probed at single points, to show that the paint lands where the geometry
 * says and nowhere else probed. Out-of-range and non-finite input runs through all three, because
 * a level must never push a shape outside its box.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "UiProbe.h"
#include "ui/kit/Strips.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Render.h"

namespace vt::ui {
namespace {

using test::at;
using test::near;
using test::sentinel;

// NaN compares false with everything, so a plain minimum and maximum can let it through into the
// geometry.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Finite levels above 1 become 1, but positive infinity becomes 0 like NaN. The test for
// finiteness therefore has to come before the limits; a bare clamp would turn infinity into a full
// bar.
TEST(Strips, LevelsAreClamped) {
    const std::pair<double, double> cases[] = {{0.5, 0.5}, {1.7, 1}, {1, 1},    {0, 0},
                                               {-0.2, 0},  {nan, 0}, {inf, 0},  {-inf, 0}};
    for (auto [in, out] : cases) EXPECT_EQ(clampLevel(in), out) << in;
}

TEST(Meter, FillsByTheClampedFraction) {
    const QRectF box(10, 4, 200, 8);
    const std::pair<double, double> cases[] = {{0.25, 50}, {1.7, 200}, {-0.2, 0}, {nan, 0}, {inf, 0}};
    for (auto [fraction, width] : cases) {
        // The fill keeps the box's left edge and height even when its width is 0. A fraction of
        // 0.25 gives 0.25 * 200 = 50 points.
        const QRectF fill = Meter::fill(box, fraction);
        EXPECT_EQ(fill.left(), 10) << fraction;
        EXPECT_EQ(fill.height(), 8) << fraction;
        EXPECT_DOUBLE_EQ(fill.width(), width) << fraction;
    }
    // The caller's number is kept as given.
    Meter m(1.7, Qt::red);
    // Clamping belongs to the drawing; the getter still returns 1.7.
    EXPECT_EQ(m.fraction(), 1.7);
    EXPECT_EQ(m.sizeHint().height(), 8);
    EXPECT_EQ(Meter(0.5, Qt::red, 12).sizeHint().height(), 12);
}

TEST(Meter, TrackOnPastelAndOnTheGround) {
    for (const Theme& t : {Theme::night, Theme::paper}) {
        for (bool onPastel : {false, true}) {
            // Half of 200 points is filled, so x = 50 probes the fill and x = 150 the bare track.
            Meter m(0.5, Theme::coral(), 10, onPastel);
            setTheme(&m, t);
            m.resize(200, 10);
            // The background plays the pastel tile, so a translucent track has something to mix
            // with.
            const QImage img = renderWidget(&m, 2, Theme::sky());
            EXPECT_TRUE(near(at(img, 50, 5), Theme::coral()));
            QColor track = t.well();
            if (onPastel) {
                // onPastel at 8 % over the tile.
                const QColor s = Theme::sky(), o = Theme::onPastel();
                // Ordinary alpha blending, channel by channel: 92 % of the tile plus 8 % of the
                // ink.
                track = QColor::fromRgbF(s.redF() * 0.92f + o.redF() * 0.08f, s.greenF() * 0.92f + o.greenF() * 0.08f,
                                         s.blueF() * 0.92f + o.blueF() * 0.08f);
            }
            EXPECT_TRUE(near(at(img, 150, 5), track)) << t.dark << onPastel;
        }
    }
}

TEST(BarStrip, BarValuesBySlotCount) {
    struct Case {
        std::vector<double> values;
        std::optional<int> slotCount;
        std::vector<double> bars;
    };
    std::vector<double> forty(40);
    // Each value equals its index, so the result shows which end was dropped: with 32 slots the
    // first 8 go and 8 to 39 stay. Too few values are padded with zeros on the left, which keeps
    // the newest at the right edge.
    for (int i = 0; i < 40; ++i) forty[size_t(i)] = i;
    const std::vector<Case> cases = {
        {{0.5, 1.0}, 4, {0, 0, 0.5, 1.0}},
        {{0.5, 1.0}, std::nullopt, {0.5, 1.0}},
        {forty, 32, std::vector<double>(forty.begin() + 8, forty.end())},
        {forty, 0, {}},
        {forty, -3, {}},  // a negative count draws nothing
        {{}, 3, {0, 0, 0}},
        {{}, std::nullopt, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(BarStrip::barValues(c.values, c.slotCount), c.bars) << c.slotCount.value_or(-99);
}

TEST(BarStrip, Geometry) {
    // Two zero stubs of the minimum height, then 0.5 and 1.0 on the right.
    auto bars = BarStrip::bars({0.5, 1.0}, 4, QSizeF(46, 20));
    // Four bars and three gaps of 2 share 46 points: (46 - 6) / 4 = 10 wide, one every 12. A stub
    // 1 point high starts at y = 19, since bars stand on the bottom edge.
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(bars[0], QRectF(0, 19, 10, 1));
    EXPECT_EQ(bars[1], QRectF(12, 19, 10, 1));
    EXPECT_EQ(bars[2], QRectF(24, 10, 10, 10));
    EXPECT_EQ(bars[3], QRectF(36, 0, 10, 20));

    // 32 bars with gap 2: 1.1875 points wide in 100 points; at the 1-point floor in 50, running past the edge.
    const std::vector<double> values(32, 0.5);
    bars = BarStrip::bars(values, std::nullopt, QSizeF(100, 10));
    // The 31 gaps take 62 points, which leaves 38 / 32 = 1.1875 for each bar.
    EXPECT_DOUBLE_EQ(bars[0].width(), 1.1875);
    EXPECT_DOUBLE_EQ(bars.back().right(), 100);
    bars = BarStrip::bars(values, std::nullopt, QSizeF(50, 10));
    // Here the gaps alone exceed the 50 points and the width would be negative. With the floor of
    // 1 a bar starts every 3 points, the last at 93.
    EXPECT_DOUBLE_EQ(bars[0].width(), 1);
    EXPECT_DOUBLE_EQ(bars.back().left(), 31 * 3);

    // Heights: clamped, never below the minimum; a zero with minimum 0 has no height at all.
    const std::vector<std::pair<double, double>> heights = {{0, 1}, {nan, 1}, {-1, 1}, {2, 10}, {0.05, 1}, {0.3, 3}};
    // In a box 10 high, 0.05 would be half a point and is raised to 1, while 0.3 gives its true 3.
    for (auto [v, h] : heights) {
        EXPECT_DOUBLE_EQ(BarStrip::bars({v}, std::nullopt, QSizeF(10, 10))[0].height(), h) << v;
    }
    EXPECT_EQ(BarStrip::bars({0}, std::nullopt, QSizeF(10, 10), 2, 0)[0].height(), 0);
    EXPECT_TRUE(BarStrip::bars({}, std::nullopt, QSizeF(10, 10)).empty());
}

TEST(BarStrip, DrawsOnlyItsBars) {
    // The two bars split 22 points, so x = 5 is in the first, x = 16 in the second and x = 11
    // between them.
    BarStrip strip({1.0, 0.0}, Theme::mint(), 2, 1, 2);
    strip.resize(22, 20);
    // Two pixels per point let y = 19.75 hit the lowest pixel row, inside the stub.
    const QImage img = renderWidget(&strip, 2, sentinel);
    EXPECT_TRUE(near(at(img, 5, 10), Theme::mint()));   // the full bar
    EXPECT_TRUE(near(at(img, 16, 10), sentinel));       // above the stub
    EXPECT_TRUE(near(at(img, 16, 19.75), Theme::mint()));  // the stub
    EXPECT_TRUE(near(at(img, 11, 10), sentinel));       // the gap
}

TEST(LineStrip, Points) {
    // A line needs two points, and spacing by width / (count - 1) would divide by zero for a
    // single value.
    EXPECT_TRUE(LineStrip::points({0.5}, QSizeF(100, 20)).empty());
    EXPECT_TRUE(LineStrip::points({}, QSizeF(100, 20)).empty());
    auto pts = LineStrip::points({0, 1.2}, QSizeF(100, 20));
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0], QPointF(0, 19));  // 0 sits a point above the bottom
    EXPECT_EQ(pts[1], QPointF(100, 1));  // above 1 is drawn at 1, a point below the top
    // Points are 30 / 3 = 10 apart, and y = 1 + (1 - level) * (12 - 2), so 0.5 lands on 6. NaN is
    // drawn at the bottom and keeps its place; it leaves no gap in the line.
    pts = LineStrip::points({nan, 0.5, -3, 1}, QSizeF(30, 12));
    const std::vector<QPointF> want{{0, 11}, {10, 6}, {20, 11}, {30, 1}};
    EXPECT_EQ(pts, want);
}

TEST(LineStrip, OneValueDrawsNothing) {
    LineStrip one({0.5}, Qt::black, 3);
    one.resize(40, 20);
    // Counts changed pixels over the whole widget, so not even a dot may appear.
    EXPECT_EQ(test::changed(renderWidget(&one, 1, sentinel), sentinel, 0, 0, 40, 20), 0);
    LineStrip two({0.5, 0.5}, Qt::black, 3);
    two.resize(40, 20);
    const QImage img = renderWidget(&two, 2, sentinel);
    // Two equal levels of 0.5 make a flat line at y = 1 + 0.5 * 18 = 10; y = 4 lies well clear of
    // the stroke.
    EXPECT_TRUE(near(at(img, 20, 10), Qt::black));
    EXPECT_TRUE(near(at(img, 20, 4), sentinel));
}

}  // namespace
}  // namespace vt::ui

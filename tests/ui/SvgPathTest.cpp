#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "ui/kit/SvgPath.h"

namespace vt::ui {
namespace {

using Op = SvgPath::Op;

Op mv(double x, double y) { return {Op::move, {{x, y}}}; }
Op ln(double x, double y) { return {Op::line, {{x, y}}}; }
Op qd(double cx, double cy, double x, double y) { return {Op::quad, {{cx, cy}, {x, y}}}; }
Op cb(double ax, double ay, double bx, double by, double x, double y) {
    return {Op::cubic, {{ax, ay}, {bx, by}, {x, y}}};
}
Op cl() { return {Op::close, {}}; }

int pointCount(Op::Kind k) {
    switch (k) {
        case Op::move:
        case Op::line: return 1;
        case Op::quad: return 2;
        case Op::cubic: return 3;
        case Op::close: return 0;
    }
    return 0;
}

void expectOps(const std::string& data, const std::vector<Op>& want, double tolerance = 1e-9) {
    SCOPED_TRACE("data: \"" + data + "\"");
    const std::vector<Op> got = SvgPath::parseOps(data);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("op " + std::to_string(i));
        ASSERT_EQ(got[i].kind, want[i].kind);
        for (int j = 0; j < pointCount(got[i].kind); ++j) {
            EXPECT_NEAR(got[i].p[j].x(), want[i].p[j].x(), tolerance);
            EXPECT_NEAR(got[i].p[j].y(), want[i].p[j].y(), tolerance);
        }
    }
}

TEST(SvgPath, CommandsAgainstExactCoordinates) {
    struct Case {
        std::string data;
        std::vector<Op> ops;
    };
    const std::vector<Case> cases = {
        // Nothing to draw.
        {"", {}},
        {" ,, , \n", {}},
        // Numbers before any letter belong to the initial M, and its further pairs are lines.
        {"10 20 30 40", {mv(10, 20), ln(30, 40)}},
        {"M1 2 3 4 5 6", {mv(1, 2), ln(3, 4), ln(5, 6)}},
        {"m10 10 5 5", {mv(10, 10), ln(15, 15)}},
        {"M1 1m2 2", {mv(1, 1), mv(3, 3)}},
        // Number splitting: a minus starts a number, a second full stop starts another, exponents stay.
        {"M1-2.5.5 3", {mv(1, -2.5), ln(0.5, 3)}},
        {"M0 0L1e-3 2E2", {mv(0, 0), ln(0.001, 200)}},
        {"M0,0L+4,-.5", {mv(0, 0), ln(4, -0.5)}},
        // Below the smallest double a number reads as zero and keeps its place.
        {"M0 0L1e-400 5 -0.0001e-330 7", {mv(0, 0), ln(0, 5), ln(0, 7)}},
        // Lines: absolute and relative, repeated operands, H and V.
        {"M1 1L2 2 3 3", {mv(1, 1), ln(2, 2), ln(3, 3)}},
        {"M1 1l2 2 3 3", {mv(1, 1), ln(3, 3), ln(6, 6)}},
        {"M10 10h5v-3H2V1", {mv(10, 10), ln(15, 10), ln(15, 7), ln(2, 7), ln(2, 1)}},
        {"M10 10h1 2v1 2", {mv(10, 10), ln(11, 10), ln(13, 10), ln(13, 11), ln(13, 13)}},
        // Missing operands read as 0.
        {"M0 0L", {mv(0, 0), ln(0, 0)}},
        {"M5 5H", {mv(5, 5), ln(0, 5)}},
        {"M5 5LH9", {mv(5, 5), ln(0, 0), ln(9, 0)}},
        // Curves: absolute, relative (every point from the same base), repeated.
        {"M1 1C2 2 3 3 4 4", {mv(1, 1), cb(2, 2, 3, 3, 4, 4)}},
        {"M1 1c1 1 2 2 3 3 1 0 2 0 3 0", {mv(1, 1), cb(2, 2, 3, 3, 4, 4), cb(5, 4, 6, 4, 7, 4)}},
        {"M0 0Q10 0 10 10", {mv(0, 0), qd(10, 0, 10, 10)}},
        {"M2 2q8 -2 8 8", {mv(2, 2), qd(10, 0, 10, 10)}},
        // Smooth curves reflect the one remembered control point, whichever curve left it.
        {"M0 0Q10 0 10 10T20 20", {mv(0, 0), qd(10, 0, 10, 10), qd(10, 20, 20, 20)}},
        {"M0 0Q10 0 10 10S30 20 30 30", {mv(0, 0), qd(10, 0, 10, 10), cb(10, 20, 30, 20, 30, 30)}},
        {"M0 0C0 5 5 10 10 10s10 0 10 -10", {mv(0, 0), cb(0, 5, 5, 10, 10, 10), cb(15, 10, 20, 10, 20, 0)}},
        {"M3 4L5 5T9 9", {mv(3, 4), ln(5, 5), qd(5, 5, 9, 9)}},
        // Close, then numbers draw absolute lines from the subpath start.
        {"M2 2L5 5Z7 7", {mv(2, 2), ln(5, 5), cl(), ln(7, 7)}},
        {"M2 2l3 3z1 1", {mv(2, 2), ln(5, 5), cl(), ln(1, 1)}},
        {"M2 2L5 5Zl1 1", {mv(2, 2), ln(5, 5), cl(), ln(3, 3)}},
        // Arcs that degenerate into lines.
        {"M0 0A0 5 0 0 1 10 0", {mv(0, 0), ln(10, 0)}},
        {"M0 0A5 0 0 0 1 10 0", {mv(0, 0), ln(10, 0)}},
        {"M4 4A5 5 0 0 1 4 4", {mv(4, 4), ln(4, 4)}},
        // An unknown letter swallows one token per round up to the next command letter.
        {"M0 0X1 2 3L4 4", {mv(0, 0), ln(4, 4)}},
        {"M0 0XL4 4", {mv(0, 0)}},
        {"M0 0X", {mv(0, 0)}},
        // Unreadable text is dropped: a tab joins its neighbours into one unreadable number.
        {"M1\t2 3 4", {mv(3, 4)}},
        {"M1 2L3 ++4 5", {mv(1, 2), ln(3, 5)}},
    };
    for (const Case& c : cases) expectOps(c.data, c.ops);
}

TEST(SvgPath, HalfCircleArcBecomesTwoQuarterCubics) {
    const double k = 4.0 / 3.0 * std::tan(M_PI / 8) * 17;  // control offset of a quarter turn of radius 17
    expectOps("M7 33a17 17 0 0 1 34 0Z",
              {mv(7, 33), cb(7, 33 - k, 24 - k, 16, 24, 16), cb(24 + k, 16, 41, 33 - k, 41, 33), cl()}, 1e-9);
}

TEST(SvgPath, TooSmallRadiiAreScaledUp) {
    // Radii 1 cannot reach from (0, 0) to (100, 0): they grow to 50 and the arc is a half circle.
    const std::vector<Op> ops = SvgPath::parseOps("M0 0A1 1 0 0 1 100 0");
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[1].kind, Op::cubic);
    EXPECT_EQ(ops[2].kind, Op::cubic);
    EXPECT_NEAR(ops[1].p[2].x(), 50, 1e-9);
    EXPECT_NEAR(std::abs(ops[1].p[2].y()), 50, 1e-9);
    EXPECT_NEAR(ops[2].p[2].x(), 100, 1e-9);
    EXPECT_NEAR(ops[2].p[2].y(), 0, 1e-9);
}

TEST(SvgPath, ArcFlagsChooseTheSide) {
    // The sweep flag picks which half: set goes through y < 33 (up, in y-down coordinates).
    auto midY = [](const std::string& d) { return SvgPath::parseOps(d)[1].p[2].y(); };
    EXPECT_LT(midY("M7 33A17 17 0 0 1 41 33"), 33);
    EXPECT_GT(midY("M7 33A17 17 0 0 0 41 33"), 33);
    // The large arc of a small circle goes three quarters of the way round: more segments.
    const size_t large = SvgPath::parseOps("M0 10A10 10 0 1 1 10 0").size() - 1;
    const size_t small = SvgPath::parseOps("M0 10A10 10 0 0 1 10 0").size() - 1;
    EXPECT_GE(large, 3u);
    EXPECT_LE(large, 4u);
    EXPECT_LE(small, 2u);
}

TEST(SvgPath, PathUsesWindingFillAndMatchesOps) {
    const QPainterPath path = SvgPath::parse("M7 33a17 17 0 0 1 34 0Z");
    EXPECT_EQ(path.fillRule(), Qt::WindingFill);
    EXPECT_NEAR(path.boundingRect().left(), 7, 1e-6);
    EXPECT_NEAR(path.boundingRect().right(), 41, 1e-6);
    EXPECT_NEAR(path.boundingRect().top(), 16, 0.05);
    EXPECT_TRUE(path.contains(QPointF(24, 25)));
    EXPECT_FALSE(path.contains(QPointF(24, 35)));
    // A quadratic becomes one cubic in Qt with the exact elevated controls.
    const QPainterPath q = SvgPath::parse("M0 0Q30 0 30 30");
    ASSERT_EQ(q.elementCount(), 4);
    EXPECT_NEAR(q.elementAt(1).x, 20, 1e-9);
    EXPECT_NEAR(q.elementAt(2).y, 10, 1e-9);
}

TEST(SvgPath, NumbersTooLargeKeepTheirPlaceAndAreLeftOut) {
    // 1e400 is a number (an infinite one): the line it starts is left out, and 6 7 still pair up.
    for (const char* d : {"M0 0L1e400 5 6 7", "M0 0L-123.4e306 5 6 7", "M0 0L5 1000e999999999999 6 7"}) {
        SCOPED_TRACE(d);
        const QPainterPath path = SvgPath::parse(d);
        ASSERT_EQ(path.elementCount(), 2);
        EXPECT_EQ(path.elementAt(1).x, 6);
        EXPECT_EQ(path.elementAt(1).y, 7);
    }
}

TEST(SvgPath, MalformedDataNeverCrashesOrHangs) {
    // Seeded so a failure can be replayed. Every round must end, produce only finite points in the path
    // and stay in proportion to the input.
    std::mt19937 rng(20261214);
    const std::string alphabet = "MmLlHhVvCcSsQqTtAaZzXxeE.-+,  \n\t0123456789";
    const std::vector<std::string> extremes = {"1e308", "-1e308", "1e-320", "1e999", "9e307", "0.", ".", "-", "e5", "é"};
    for (int round = 0; round < 4000; ++round) {
        std::string data;
        const int length = int(rng() % 120);
        for (int i = 0; i < length; ++i) {
            const unsigned pick = rng() % 20;
            if (pick == 0) data += extremes[rng() % extremes.size()];
            else if (pick == 1) data += char(rng() % 256);
            else data += alphabet[rng() % alphabet.size()];
        }
        const std::vector<Op> ops = SvgPath::parseOps(data);
        // At most four cubics per token (an arc), so the output is bounded by the input.
        ASSERT_LE(ops.size(), 4 * data.size() + 1) << data;
        const QPainterPath path = SvgPath::toPath(ops);
        for (int i = 0; i < path.elementCount(); ++i) {
            ASSERT_TRUE(std::isfinite(path.elementAt(i).x)) << data;
            ASSERT_TRUE(std::isfinite(path.elementAt(i).y)) << data;
        }
    }
}

TEST(SvgPath, ExtremeArcsStayFinite) {
    for (const char* d : {"M0 0A1e300 1e300 0 1 1 1e-300 1e300", "M1e300 1e300A1e-300 1e-300 45 1 0 -1e300 -1e300",
                          "M0 0A1e300 1 1e300 1 1 1e300 1", "M0 0a1e308 1e308 0 1 1 1e308 1e308"}) {
        const QPainterPath path = SvgPath::parse(d);
        for (int i = 0; i < path.elementCount(); ++i) {
            EXPECT_TRUE(std::isfinite(path.elementAt(i).x)) << d;
            EXPECT_TRUE(std::isfinite(path.elementAt(i).y)) << d;
        }
    }
}

}  // namespace
}  // namespace vt::ui

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "UiProbe.h"
#include "ui/kit/HistoryChart.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Render.h"
#include "support/TestSupport.h"

namespace vt::ui {
namespace {

using test::at;
using test::changed;
using test::near;
using test::sentinel;

// 2024-03-05 10:37:42 UTC.
const Date now = dateFromUnix(1'709'635'062);
Date hms(int h, int m, int s) { return dateFromUnix(1'709'596'800.0 + h * 3600 + m * 60 + s); }

HistoryPoint point(Date time, double value) { return HistoryPoint{time, value, value}; }

Slots slotsOf(std::initializer_list<std::optional<double>> values) {
    Slots out;
    for (auto v : values) out.push_back(v ? std::optional(point(now, *v)) : std::nullopt);
    return out;
}

TEST(HistoryChart, SlotCountsPerSpan) {
    const std::pair<TimeSpan, size_t> cases[] = {
        {TimeSpan::hour, 60}, {TimeSpan::day, 288}, {TimeSpan::week, 336}, {TimeSpan::month, 360}, {TimeSpan::year, 365}};
    for (auto [span, count] : cases) {
        const ChartSlots laid = HistoryChart::slots({}, span, now);
        EXPECT_EQ(laid.slots.size(), count) << toString(span);
        // The last slot is the bucket that holds now.
        const double last = unixSeconds(laid.start) + double(bucket(span)) * double(count - 1);
        EXPECT_LE(last, unixSeconds(now));
        EXPECT_GT(last + double(bucket(span)), unixSeconds(now));
    }
}

TEST(HistoryChart, PointsLandInTheirBuckets) {
    const ChartSlots laid = HistoryChart::slots(
        {
            point(hms(10, 37, 0), 59),    // the bucket of now
            point(hms(9, 37, 0), -1),     // a whole bucket before the first: dropped
            point(hms(9, 37, 30), 0),     // less than a bucket before it: still the first slot
            point(hms(10, 38, 0), -2),    // after the last bucket: dropped
            point(hms(10, 0, 10), 1),     // two in one bucket: the later in the list wins
            point(hms(10, 0, 50), 2),
            point(hms(9, 40, 0), 2),      // order in the list is free
        },
        TimeSpan::hour, now);
    EXPECT_EQ(laid.start, hms(9, 38, 0));
    ASSERT_EQ(laid.slots.size(), 60u);
    std::map<int, double> filled;
    for (size_t i = 0; i < laid.slots.size(); ++i)
        if (laid.slots[i]) filled[int(i)] = laid.slots[i]->value;
    const std::map<int, double> want{{0, 0}, {2, 2}, {22, 2}, {59, 59}};
    EXPECT_EQ(filled, want);
    EXPECT_EQ(laid.slots[22]->time, hms(10, 0, 50));
}

TEST(HistoryChart, BarGeometryBySlotCount) {
    struct Case {
        int count;
        double width, gap, bar;
    };
    const Case cases[] = {
        {60, 600, 2, (600 - 118) / 60.0},  {288, 600, 0.5, (600 - 143.5) / 288}, {100, 600, 2, (600 - 198) / 100.0},
        {101, 600, 1, (600 - 100) / 101.0}, {150, 600, 1, (600 - 149) / 150.0},   {200, 600, 1, (600 - 199) / 200.0},
        {201, 600, 0.5, (600 - 100) / 201.0}, {0, 600, 2, 600},                    {365, 100, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        const BarGeometry g = HistoryChart::barGeometry(c.count, c.width);
        EXPECT_EQ(g.gap, c.gap) << c.count;
        EXPECT_DOUBLE_EQ(g.width, c.bar) << c.count;
    }
    EXPECT_NEAR(HistoryChart::barGeometry(288, 600).width, 1.585, 0.001);
}

TEST(HistoryChart, HighestSlot) {
    struct Case {
        Slots slots;
        std::optional<int> highest;
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {slotsOf({1, 5, 3, 5}), 1},                   // equal values: the earliest
        {slotsOf({std::nullopt, 0, std::nullopt}), 1},  // an empty slot counts as -1
        {slotsOf({std::nullopt, -3}), 0},
        {slotsOf({nan, 0.5, nan}), 1},                // not a number counts as 0
        {slotsOf({std::nullopt, std::nullopt}), 0},
        {{}, std::nullopt},
    };
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(HistoryChart::highest(cases[i].slots), cases[i].highest) << i;
}

TEST(HistoryChart, Bars) {
    const QSizeF size(600, 100);
    // The ceiling: at most the full height, never below 1.5 points, 1.5 for every bar without a ceiling.
    struct Case {
        double value, maxValue, height;
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {{50, 100, 50}, {200, 100, 100}, {0, 100, 1.5}, {1, 100, 1.5}, {50, 0, 1.5},
                          {50, -1, 1.5}, {nan, 100, 1.5}, {50, nan, 1.5}};
    for (const Case& c : cases) {
        const auto bars = HistoryChart::bars(slotsOf({c.value}), size, c.maxValue, std::nullopt);
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_DOUBLE_EQ(bars[0].rect.height(), c.height) << c.value << "/" << c.maxValue;
        EXPECT_DOUBLE_EQ(bars[0].rect.bottom(), 100);
    }

    // Fills: the hovered bar wins over the highest; empty slots have no bar.
    Slots s = slotsOf({1, 9, std::nullopt, 9, 4});
    auto bars = HistoryChart::bars(s, size, 10, 1);
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(bars[0].fill, ChartBar::plain);
    EXPECT_EQ(bars[1].fill, ChartBar::hovered);
    EXPECT_EQ(bars[2].index, 3);
    EXPECT_EQ(bars[2].fill, ChartBar::plain);
    bars = HistoryChart::bars(s, size, 10, 4);
    EXPECT_EQ(bars[1].fill, ChartBar::highest);
    EXPECT_EQ(bars[3].fill, ChartBar::hovered);

    // Outlines only from 3 points wide: 60 slots in 600 points are, 288 are not.
    const Slots hour(60, point(now, 1)), day(288, point(now, 1));
    EXPECT_TRUE(HistoryChart::bars(hour, size, 1, std::nullopt)[0].outlined);
    EXPECT_FALSE(HistoryChart::bars(day, size, 1, std::nullopt)[0].outlined);
    EXPECT_NEAR(HistoryChart::bars(hour, size, 1, std::nullopt)[5].rect.left(), 5 * (482 / 60.0 + 2), 1e-9);
}

TEST(HistoryChart, RulesAndHoverLine) {
    const auto rules = HistoryChart::rules(QSizeF(200, 80));
    EXPECT_EQ(rules[0], QRectF(0, 60, 200, 1));
    EXPECT_EQ(rules[1], QRectF(0, 40, 200, 1));
    EXPECT_EQ(rules[2], QRectF(0, 20, 200, 1));
    EXPECT_EQ(rules[3], QRectF(0, 79, 200, 1));
    const BarGeometry g = HistoryChart::barGeometry(10, 200);  // bars of 18.2, pitch 20.2
    EXPECT_EQ(HistoryChart::hoverLine(g, 80, 2), QRectF(2 * 20.2 + 9.1 - 0.5, 0, 1, 80));
    EXPECT_EQ(HistoryChart::hoverLine(g, 80, 10), std::nullopt);
    EXPECT_EQ(HistoryChart::hoverLine(g, 80, -1), std::nullopt);
    EXPECT_EQ(HistoryChart::hoverLine(g, 80, std::nullopt), std::nullopt);
}

TEST(HistoryChart, SlotUnderThePointer) {
    const BarGeometry g = HistoryChart::barGeometry(60, 600);
    const double pitch = g.pitch();
    const std::pair<double, std::optional<int>> cases[] = {
        {0, 0},
        {5 * pitch + g.width + 1, 5},  // the gap right of bar 5
        {6 * pitch, 6},
        {599.9, 59},                   // just inside the right edge
        {60 * pitch, std::nullopt},    // past the last slot's gap
        {-0.5, 0},                     // truncated toward zero
        {-pitch, std::nullopt},
    };
    for (auto [x, slot] : cases) EXPECT_EQ(g.slotAt(x), slot) << x;
    // At the 0.5-point floor the bars run past the right edge, and the slots end there.
    const BarGeometry narrow = HistoryChart::barGeometry(365, 100);
    EXPECT_EQ(narrow.slotAt(99), 99);
    EXPECT_EQ(narrow.slotAt(364 * 1.0 + 0.9), 364);
}

// A window with the chart on top and room below it to leave to.
struct Scrub {
    QWidget window;
    HistoryChart* chart;
    explicit Scrub(Slots slots) {
        chart = new HistoryChart(std::move(slots), Metric::cpu, 100, std::nullopt, &window);
        chart->setGeometry(0, 0, 600, 100);
        window.resize(600, 200);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, vt::test::patienceMs));
    }
};

TEST(HistoryChart, HoverReportsTheSlotOnlyWhenItChanges) {
    Scrub s(Slots(60));
    QSignalSpy spy(s.chart, &HistoryChart::hoveredChanged);
    const double pitch = HistoryChart::barGeometry(60, 600).pitch();
    QTest::mouseMove(s.chart, QPoint(int(5 * pitch + 9), 50));  // the gap right of bar 5
    QTest::mouseMove(s.chart, QPoint(int(5 * pitch + 2), 20));   // the same slot
    QTest::mouseMove(s.chart, QPoint(599, 99));
    QTest::mouseMove(&s.window, QPoint(300, 150));              // out of the chart
    QTest::mouseMove(&s.window, QPoint(310, 160));
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy[0][0].value<std::optional<int>>(), 5);
    EXPECT_EQ(spy[1][0].value<std::optional<int>>(), 59);
    EXPECT_EQ(spy[2][0].value<std::optional<int>>(), std::nullopt);
    EXPECT_EQ(s.chart->hovered(), std::nullopt);

    // Set by the page: no signal.
    s.chart->setHovered(7);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(s.chart->hovered(), 7);
}

TEST(HistoryChart, PaintedBarsAndHoverLine) {
    for (const Theme& t : {Theme::night, Theme::paper}) {
        // Ten slots of 18.2 points in 200: slot 3 hovered, slot 7 the highest, slot 5 empty.
        HistoryChart chart(slotsOf({5, 5, 5, 5, 5, std::nullopt, 5, 9, 5, 5}), Metric::memory, 10, 3);
        setTheme(&chart, t);
        chart.resize(200, 100);
        const QImage img = renderWidget(&chart, 2, sentinel);
        const double pitch = 20.2;
        EXPECT_TRUE(near(at(img, 0 * pitch + 6, 80), Theme::lavender()));
        EXPECT_TRUE(near(at(img, 3 * pitch + 4, 80), t.ink()));
        EXPECT_TRUE(near(at(img, 7 * pitch + 4, 80), Theme::mint()));
        EXPECT_TRUE(near(at(img, 7 * pitch + 4, 30), Theme::mint()));
        EXPECT_TRUE(near(at(img, 6 * pitch + 4, 30), sentinel));  // above a bar of half height
        EXPECT_TRUE(near(at(img, 5 * pitch + 4, 80), sentinel));  // the empty slot

        chart.setHovered(5);  // the line is drawn over an empty slot too
        const QImage line = renderWidget(&chart, 2, sentinel);
        EXPECT_FALSE(near(at(line, 5 * pitch + 9.1, 30), sentinel));
        EXPECT_TRUE(near(at(line, 5 * pitch + 4, 30), sentinel));
    }
}

TEST(HistoryChart, EmptyChartShowsTheNoteOverTheRules) {
    const QRectF band(100, 75, 400, 23);  // between the middle rule and the one above, where the note sits
    HistoryChart empty(Slots(60), Metric::cpu, 100);
    empty.resize(600, 200);
    const QImage a = renderWidget(&empty, 1, sentinel);
    EXPECT_GT(changed(a, sentinel, band.left(), band.top(), band.right(), band.bottom()), 100);
    EXPECT_FALSE(near(at(a, 20, 100.5), sentinel));  // the middle rule stays
    EXPECT_TRUE(HistoryChart::isEmpty(Slots(60)));

    Slots one(60);
    one[0] = point(now, 0);
    empty.setSlots(one);
    const QImage b = renderWidget(&empty, 1, sentinel);
    EXPECT_EQ(changed(b, sentinel, band.left(), band.top(), band.right(), band.bottom()), 0);

    // Without any slots the note shows as well.
    HistoryChart none({}, Metric::cpu, 100);
    none.resize(600, 200);
    EXPECT_GT(changed(renderWidget(&none, 1, sentinel), sentinel, band.left(), band.top(), band.right(), band.bottom()), 100);
}

// Labels go through the shared date formatters, in the locale and time zone the test main pins: English, UTC.
class ChartAxisTest : public ::testing::Test {};

TEST_F(ChartAxisTest, LabelsBySpan) {
    using Labels = std::array<QString, 5>;
    const Date evening = hms(22, 40, 0);  // Tue 5 Mar 2024, 10:40 PM
    EXPECT_EQ(ChartAxis::labels(TimeSpan::day, evening), (Labels{"10:40 PM", "4:40 AM", "10:40 AM", "4:40 PM", "NOW"}));
    EXPECT_EQ(ChartAxis::labels(TimeSpan::hour, evening), (Labels{"10:40 PM", "10:55 PM", "11:10 PM", "11:25 PM", "NOW"}));
    EXPECT_EQ(ChartAxis::labels(TimeSpan::week, evening),
              (Labels{"TUE 10:40 PM", "THU 4:40 PM", "SAT 10:40 AM", "MON 4:40 AM", "NOW"}));
    EXPECT_EQ(ChartAxis::labels(TimeSpan::month, evening), (Labels{"5 MAR", "13 MAR", "20 MAR", "28 MAR", "NOW"}));
    EXPECT_EQ(ChartAxis::labels(TimeSpan::year, evening), (Labels{"5 MAR", "5 JUN", "4 SEP", "4 DEC", "NOW"}));
}

TEST_F(ChartAxisTest, LabelsSpreadFromEdgeToEdge) {
    const auto labels = ChartAxis::labels(TimeSpan::day, hms(22, 40, 0));
    const auto boxes = ChartAxis::layout(labels, 600);
    EXPECT_EQ(boxes.front().left(), 0);
    EXPECT_NEAR(boxes.back().right(), 600, 1e-9);
    const double space = boxes[1].left() - boxes[0].right();
    EXPECT_GT(space, 0);
    for (size_t i = 1; i < boxes.size(); ++i) EXPECT_NEAR(boxes[i].left() - boxes[i - 1].right(), space, 1e-9);
}

}  // namespace
}  // namespace vt::ui

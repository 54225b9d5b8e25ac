#include <gtest/gtest.h>

#include <cmath>

#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "EventWatch.h"
#include "OverviewSamples.h"
#include "UiFixtures.h"
#include "UiProbe.h"
#include "fmt/Fmt.h"
#include "ui/kit/Theme.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Render.h"
#include "ui/kit/core/Text.h"
#include "ui/pages/overview/AlertCard.h"
#include "ui/pages/overview/SideColumn.h"
#include "ui/pages/overview/SideStat.h"

namespace vt::ui {
namespace {

using test::at;
using test::near;
using test::sentinel;

const Date now = dateFromUnix(1'734'170'400);

AlertEvent alertAt(double secondsAgo, std::string title = "Firefox is using a lot of CPU") {
    AlertEvent e;
    e.date = now - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(secondsAgo));
    e.title = std::move(title);
    e.detail = "Above 80% for 3 minutes";
    return e;
}

std::vector<QString> titles(const std::vector<SideColumn::Row>& rows) {
    std::vector<QString> out;
    for (const auto& r : rows) out.push_back(r.title);
    return out;
}

TEST(SideColumn, RowsAndWhereTheyLead) {
    // Without a battery: no battery row, and power opens the GPU page.
    const std::vector<SideColumn::Row> calm = SideColumn::rows(test::calmSample(), true);
    EXPECT_EQ(titles(calm), (std::vector<QString>{"Network", "Heat", "Power"}));
    EXPECT_EQ(calm[0], (SideColumn::Row{StickerName::network, "Network", "275 KB/s", "↓ 240 KB/s  ↑ 35 KB/s · wlp2s0",
                                        Metric::network}));
    EXPECT_EQ(calm[1], (SideColumn::Row{StickerName::heat, "Heat", "55°", "CPU 48°", Metric::heat}));
    EXPECT_EQ(calm[2], (SideColumn::Row{StickerName::power, "Power", "18 W", "Whole computer", Metric::gpu}));
    // With one: the battery row after network, and power opens the battery page.
    const std::vector<SideColumn::Row> busy = SideColumn::rows(test::busySample(), true);
    EXPECT_EQ(titles(busy), (std::vector<QString>{"Network", "Battery", "Heat", "Power"}));
    EXPECT_EQ(busy[1], (SideColumn::Row{StickerName::battery, "Battery", "63%", "3 h 20 m left · 7.5 W", Metric::battery}));
    EXPECT_EQ(busy[2].value, "86°");
    EXPECT_EQ(busy[2].detail, "Fans 1,850 rpm");
    EXPECT_EQ(busy[3], (SideColumn::Row{StickerName::power, "Power", "33 W", "GPU 6.1 W · apps 22 W", Metric::battery}));
    // The empty sample: every figure that is not read stays a dash; a computer that reports no power
    // has no power row, as one without a battery has no battery row.
    const std::vector<SideColumn::Row> empty = SideColumn::rows(Snapshot{}, true);
    EXPECT_EQ(titles(empty), (std::vector<QString>{"Network", "Heat"}));
    EXPECT_EQ(empty[0].detail, "↓ 0 B/s  ↑ 0 B/s · ");
    EXPECT_EQ(empty[1].value, "–");
    EXPECT_EQ(empty[1].detail, "No sensors");
    // The GPU's watts alone are a power reading: the row stands, a dash for the whole computer's, and no
    // sum of the apps' watts, which are shares of that.
    Snapshot gpuOnly;
    gpuOnly.power.gpu = 6.1;
    EXPECT_EQ(SideColumn::rows(gpuOnly, true).back(),
              (SideColumn::Row{StickerName::power, "Power", "–", "GPU 6.1 W", Metric::gpu}));
    // Before the first sample nothing was read at all: no 0 B/s, no "No sensors".
    EXPECT_EQ(SideColumn::rows(Snapshot{}, false),
              (std::vector<SideColumn::Row>{{StickerName::network, "Network", "–", "", Metric::network},
                                            {StickerName::heat, "Heat", "–", "", Metric::heat},
                                            {StickerName::power, "Power", "–", "", Metric::gpu}}));
}

TEST(SideColumn, BatteryDetail) {
    const struct {
        bool charging, pluggedIn;
        std::optional<int> minutes;
        std::optional<double> watts;
        const char* detail;
    } cases[] = {
        {true, true, 35, 20.0, "Charging · full in 35 min"},
        {true, true, std::nullopt, std::nullopt, "Charging"},
        {false, false, 200, 7.5, "3 h 20 m left · 7.5 W"},
        {false, true, std::nullopt, 3.0, "Plugged in"},  // plugged in: never the watts
        {false, true, 90, std::nullopt, "Plugged in · 1 h 30 m left"},
        {false, false, std::nullopt, std::nullopt, "On battery"},
        {false, false, std::nullopt, 0.05, "50 mW"},
        {true, false, 12, 4.0, "Charging · full in 12 min · 4.0 W"},
    };
    for (const auto& c : cases) {
        BatteryStat b;
        b.present = true;
        b.charging = c.charging;
        b.pluggedIn = c.pluggedIn;
        b.minutesLeft = c.minutes;
        b.watts = c.watts;
        EXPECT_EQ(SideColumn::batteryDetail(b), c.detail);
    }
}

TEST(SideColumn, HeatDetail) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::optional<double> none;
    // The detail never contradicts the figure beside it: a GPU's or a battery's temperature is no "No
    // sensors".
    const struct {
        std::vector<double> fans;
        std::optional<double> cpu, gpu, battery;
        const char* detail;
    } cases[] = {
        {{0.4, 0}, 60.0, 70.0, none, "Fans resting"},
        {{1850, 0}, none, 70.0, none, "Fans 1,850 rpm"},
        {{1850, 2400.6}, none, none, none, "Fans 1,850 rpm · 2,401 rpm"},
        {{nan, 1}, none, none, none, "Fans 1 rpm"},
        {{nan}, none, none, none, "Fans resting"},
        {{}, 52.4, 70.0, none, "CPU 52°"},
        {{}, none, 70.0, none, "GPU 70°"},
        {{}, none, none, 32.0, "No CPU sensor"},
        {{}, none, none, none, "No sensors"},
    };
    for (const auto& c : cases) {
        SensorStat s;
        for (double rpm : c.fans) s.fans.push_back({rpm, 1000, 5000});
        s.cpu = c.cpu;
        s.gpu = c.gpu;
        s.battery = c.battery;
        EXPECT_EQ(SideColumn::heatDetail(s), c.detail);
    }
    SensorStat s;
    s.cpu = 52.4;
    Fmt::fahrenheit = true;
    EXPECT_EQ(SideColumn::heatDetail(s), "CPU 126°F");
    Fmt::fahrenheit = false;
}

TEST(SideColumn, PowerDetailAndValue) {
    PowerStat p;
    EXPECT_EQ(SideColumn::powerDetail(p), "Whole computer");
    p.gpu = 0.4;
    p.apps = 12;
    EXPECT_EQ(SideColumn::powerDetail(p), "GPU 0.4 W · apps 12 W");
    Snapshot s;
    s.power = p;
    EXPECT_EQ(SideColumn::rows(s, true).back().value, "–");
}

TEST(SideColumn, OnlyTheNewestAlertUnderSixHours) {
    using Alerts = std::vector<AlertEvent>;
    EXPECT_FALSE(SideColumn::shownAlert({}, now));
    EXPECT_TRUE(SideColumn::shownAlert({alertAt(21599)}, now));
    EXPECT_FALSE(SideColumn::shownAlert({alertAt(21600)}, now));
    EXPECT_TRUE(SideColumn::shownAlert({alertAt(-3600)}, now));  // the clock was set back
    // An older alert never stands in for a newest one that is too old, nor ahead of a young one.
    EXPECT_FALSE(SideColumn::shownAlert(Alerts{alertAt(30000), alertAt(10)}, now));
    EXPECT_EQ(SideColumn::shownAlert(Alerts{alertAt(10, "newest"), alertAt(20, "older")}, now)->title, "newest");
}

// The column as the overview stands it: a fixed width and the height of its row.
struct ColumnFixture {
    ColumnFixture() {
        column = new SideColumn(&window.root);
        column->setGeometry(0, 0, SideColumn::width, 560);
    }
    test::Window window{{SideColumn::width, 560}};
    SideColumn* column;
};

TEST(SideColumn, AlertCardAtTheBottomOnlyWhileYoung) {
    ColumnFixture f;
    f.column->setState(test::busySample(), {alertAt(21599)}, now);
    renderWidget(f.column, 1);
    const AlertCard* card = f.column->alertCard();
    ASSERT_TRUE(card->isVisibleTo(f.column));
    // The flexible gap pushes the card to the bottom of the padded column.
    EXPECT_EQ(card->geometry().bottom() + 1, 560 - SideColumn::padding);
    EXPECT_EQ(card->width(), SideColumn::width - 2 * SideColumn::padding);
    EXPECT_EQ(card->alert().title, "Firefox is using a lot of CPU");
    f.column->setState(test::busySample(), {alertAt(21600)}, now);
    EXPECT_FALSE(card->isVisibleTo(f.column));
    // Without a battery the battery row goes and the rows after it move up.
    f.column->setState(test::calmSample(), {}, now);
    renderWidget(f.column, 1);
    const auto& rows = f.column->statRows();
    EXPECT_EQ(rows[1]->title(), "Heat");
    EXPECT_FALSE(rows[3]->isVisibleTo(f.column));
    EXPECT_EQ(rows[1]->y(), rows[0]->geometry().bottom() + 1);
}

TEST(SideColumn, RowsGiveUpPaddingEvenlyOnlyWhenShort) {
    const struct {
        int shortBy, rows;
        std::vector<int> paddings;
    } cases[] = {
        {0, 4, {10, 10, 10, 10}},
        {-30, 3, {10, 10, 10}},  // room to spare moves nothing
        {1, 4, {9, 10, 10, 10}},  // a point above and one below: a whole step, never half a point
        {2, 4, {9, 10, 10, 10}},
        {17, 4, {7, 8, 8, 8}},     // nine steps over four rows: they differ by one at most
        {48, 4, {4, 4, 4, 4}},
        {67, 4, {2, 2, 2, 2}},     // never below the least; the card gives the rest
        {20, 3, {6, 7, 7}},
        {5, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SideColumn::rowPaddings(c.shortBy, c.rows), c.paddings) << c.shortBy << " over " << c.rows;
}

// The column alone in a window `height` high, showing the busy sample (a battery row among its rows) and
// `alert`.
struct ColumnAt {
    ColumnAt(int height, const AlertEvent& alert) : window{{SideColumn::width, height}} {
        column = new SideColumn(&window.root);
        column->setGeometry(0, 0, SideColumn::width, height);
        column->setState(test::busySample(), {alert}, now);
    }
    test::Window window;
    SideColumn* column;
};

// Too short for its rows and a card whose title takes three lines: the rows make the room, down to
// what they may give, and the card below them keeps its padding; with room to spare they keep theirs.
TEST(SideColumn, RowsMakeRoomForTheCard) {
    AlertEvent alert = alertAt(60);
    alert.title = "Visual Studio Code Insiders Renderer Helper (GPU) moved 3.4 GB in the last hour";
    for (int height : {560, 400, 380}) {
        SCOPED_TRACE(height);
        ColumnAt x(height, alert);
        ASSERT_TRUE(x.window.showSettled(5));
        const SideColumn* column = x.column;
        const AlertCard* card = column->alertCard();
        const int last = column->statRows()[3]->geometry().bottom() + 1;
        EXPECT_GE(card->y() - last, 10);
        EXPECT_EQ(card->geometry().bottom() + 1, height - SideColumn::padding);
        const QWidget* title = card->titleText();
        EXPECT_GE(card->height() - title->mapTo(card, QPoint(0, title->height())).y(), AlertCard::padding);
        for (const SideStat* row : column->statRows()) {
            EXPECT_GE(row->padding(), SideStat::leastPadding);
            if (height == 560) {
                EXPECT_EQ(row->padding(), SideStat::standardPadding);
            }
        }
        if (height < 560) {
            EXPECT_LT(column->statRows()[0]->padding(), SideStat::standardPadding);
        }
    }
}

// A column short of height makes room by what matters least first: the rows' padding, down to the
// least. Every row keeps its detail line (Power's "Whole computer", Heat's fans), which says what its
// figure is of; the alert card's detail gives up lines only once the rows have given all their padding.
TEST(SideColumn, EveryRowKeepsItsDetailAndTheAlertsDetailGivesWayLast) {
    AlertEvent alert = alertAt(60, "Visual Studio Code Insiders Renderer Helper (GPU) moved 3.4 GB in the last hour");
    alert.detail = "It's now using 4.00 GB. Quitting and reopening it gives the memory back.";
    // The overview's column at the window's smallest size and a little taller, a battery row and a
    // three-line title.
    for (int height : {346, 420}) {
        SCOPED_TRACE(height);
        ColumnAt x(height, alert);
        ASSERT_TRUE(x.window.showSettled(5));
        bool rowsGaveAll = true;
        for (const SideStat* row : x.column->statRows()) {
            ASSERT_TRUE(row->isVisibleTo(x.column));
            SCOPED_TRACE(row->title().toStdString());
            EXPECT_FALSE(row->detail().isEmpty());
            const SideStat::Layout l = SideStat::layout(row->title(), row->value(), row->width(), row->padding());
            EXPECT_GE(row->height(), int(std::ceil(l.detail.bottom()))) << "the detail line lies within the row";
            rowsGaveAll = rowsGaveAll && row->padding() == SideStat::leastPadding;
        }
        const AlertCard* card = x.column->alertCard();
        const Text* detail = card->detailText();
        const auto lines = layoutText(detail->text(), detail->style(), detail->width()).lines.size();
        EXPECT_GE(lines, 2u);
        if (!rowsGaveAll) {
            EXPECT_GE(size_t(card->detailLinesShown()), lines);
        }
        const QWidget* title = card->titleText();
        EXPECT_GE(card->height() - title->mapTo(card, QPoint(0, title->height())).y(), AlertCard::padding);
    }
}

TEST(SideColumn, TapsNameTheMetricOrTheAlerts) {
    ColumnFixture f;
    ASSERT_TRUE(f.window.show());
    QSignalSpy metrics(f.column, &SideColumn::metricChosen);
    QSignalSpy alerts(f.column, &SideColumn::alertsChosen);
    auto tapRow = [&](int i) {
        const SideStat* row = f.column->statRows()[size_t(i)];
        // Between the title and the value: the empty middle of the row answers too.
        f.window.click(f.window.map(row, {row->width() / 2, 18}));
    };
    f.column->setState(test::busySample(), {alertAt(60)}, now);
    QCoreApplication::processEvents();
    for (int i = 0; i < 4; ++i) tapRow(i);
    f.window.click(f.window.map(f.column->alertCard(), {20, 20}));
    f.column->setState(test::calmSample(), {}, now);
    QCoreApplication::processEvents();
    tapRow(2);  // power, now that there is no battery
    ASSERT_EQ(metrics.count(), 5);
    const Metric expected[] = {Metric::network, Metric::battery, Metric::heat, Metric::battery, Metric::gpu};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(metrics[i][0].value<Metric>(), expected[i]) << i;
    EXPECT_EQ(alerts.count(), 1);
}

TEST(SideColumn, AHoveredRowDimsAsAWhole) {
    ColumnFixture f;
    f.column->setState(test::calmSample(), {}, now);
    ASSERT_TRUE(f.window.show());
    setTheme(&f.window.root, Theme::paper);
    SideStat* row = f.column->statRows()[0];
    const QImage rest = renderWidget(row, 2, Qt::white);
    QTest::mouseMove(&f.window.root, f.window.map(row, {row->width() / 2, row->height() / 2}));
    ASSERT_TRUE(row->isHovered());
    const QImage hover = renderWidget(row, 2, Qt::white);
    // Everything, the hairline included, is drawn at 0.75 over the ground.
    const double bottom = row->height() - 0.5;
    EXPECT_TRUE(near(at(hover, 100, bottom), test::blend(Qt::white, at(rest, 100, bottom), 0.75), 4));
    EXPECT_FALSE(near(at(hover, 100, bottom), at(rest, 100, bottom), 2));
    QTest::mouseMove(&f.window.root, QPoint(100, 550));
    EXPECT_FALSE(row->isHovered());
    EXPECT_EQ(renderWidget(row, 2, Qt::white), rest);
}

TEST(SideStat, NameAndFigureShareABaselineTheFigureKeepsItsWidth) {
    const SideStat::Layout l = SideStat::layout("Network", "3.6 MB/s", 230);
    const TextLayoutResult title = layoutText("Network", SideStat::titleStyle(), 0);
    const TextLayoutResult value = layoutText("3.6 MB/s", SideStat::valueStyle(), 0);
    EXPECT_NEAR(l.title.top() + title.lines[0].baseline, l.value.top() + value.lines[0].baseline, 1e-9);
    EXPECT_DOUBLE_EQ(l.value.right(), 230);
    EXPECT_DOUBLE_EQ(l.title.left(), 34);  // after the 24-point sticker and 10 points
    EXPECT_DOUBLE_EQ(l.sticker.top(), 10);
    // Narrow: the figure keeps its width and the name is what gets cut.
    const SideStat::Layout narrow = SideStat::layout("A rather long name for a row", "3.6 MB/s", 200);
    EXPECT_DOUBLE_EQ(narrow.value.width(), value.size.width());
    EXPECT_LE(narrow.title.right(), narrow.value.left());
}

// A row drawn once and then given other texts, padding or width draws as a row made with them does.
TEST(SideStat, ARowChangedLooksAsOneMadeSo) {
    struct Case {
        const char* what;
        QString title, value;
        double padding;
        int width;
    };
    const Case cases[] = {
        {"longer figure", "Network", "123.4 MB/s", 10, 230},
        {"shorter figure", "Network", "1 KB/s", 10, 230},
        {"other name", "Battery with a long name", "3.6 MB/s", 10, 230},
        {"less padding", "Network", "3.6 MB/s", 4, 230},
        {"narrower", "Network", "3.6 MB/s", 10, 180},
    };
    for (const Case& c : cases) {
        SideStat row(StickerName::network, "Network", "3.6 MB/s", "↓ 1 KB/s");
        setTheme(&row, Theme::paper);
        row.resize(230, row.sizeHint().height());
        renderWidget(&row, 2, Qt::white);
        row.setTitle(c.title);
        row.setValue(c.value);
        row.setPadding(c.padding);
        row.resize(c.width, row.sizeHint().height());
        SideStat fresh(StickerName::network, c.title, c.value, "↓ 1 KB/s");
        setTheme(&fresh, Theme::paper);
        fresh.setPadding(c.padding);
        fresh.resize(c.width, fresh.sizeHint().height());
        EXPECT_EQ(row.size(), fresh.size()) << c.what;
        EXPECT_EQ(renderWidget(&row, 2, Qt::white), renderWidget(&fresh, 2, Qt::white)) << c.what;
    }
}

// A new figure or detail is drawn without stroking the sticker again, and the row on screen then looks as
// a row made with those texts does: the part left alone holds nothing of the old ones.
TEST(SideStat, NewFiguresRepaintTheTextsAlone) {
    struct Case {
        const char* what;
        QString value, detail;
    };
    const Case cases[] = {
        {"longer figure", "123.4 MB/s", "↓ 1 KB/s"},
        {"shorter figure", "1 KB/s", "↓ 1 KB/s"},
        {"other detail", "3.6 MB/s", "↓ 12.5 MB/s  ↑ 3 KB/s"},
    };
    for (const Case& c : cases) {
        QWidget window;
        setTheme(&window, Theme::night);
        window.setAutoFillBackground(true);
        QPalette ground = window.palette();
        ground.setColor(QPalette::Window, Theme::night.panel());
        window.setPalette(ground);
        auto* row = new SideStat(StickerName::network, "Network", "3.6 MB/s", "↓ 1 KB/s", &window);
        // Away from the window's corner, where the pointer may rest and dim the row as hovered.
        row->setGeometry(0, 40, 230, row->sizeHint().height());
        window.resize(230, row->height() + 40);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, vt::test::patienceMs));
        QCoreApplication::processEvents();
        ASSERT_FALSE(row->isHovered());
        test::EventWatch drawn(row);
        row->setValue(c.value);
        row->setDetail(c.detail);
        ASSERT_TRUE(QTest::qWaitFor([&] { return drawn.paints > 0; }, vt::test::patienceMs)) << c.what;
        QCoreApplication::processEvents();
        EXPECT_FALSE(drawn.painted.intersects(QRect(0, 0, 24, row->height()))) << c.what;

        SideStat fresh(StickerName::network, "Network", c.value, c.detail);
        setTheme(&fresh, Theme::night);
        fresh.resize(row->size());
        const QImage screen = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(screen.copy(row->geometry()), renderWidget(&fresh, 1, Theme::night.panel()).convertToFormat(QImage::Format_RGB32))
            << c.what;
    }
}

}  // namespace
}  // namespace vt::ui

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>

#include "TrayInkCheck.h"
#include "UiProbe.h"
#include "fmt/Fmt.h"
#include "records/Snapshot.h"
#include "ui/kit/Theme.h"
#include "ui/kit/core/Render.h"
#include "ui/tray/PaintedIcon.h"
#include "ui/tray/StatusBar.h"
#include "ui/tray/TrayInk.h"

namespace vt::ui {
namespace {

using test::near;
using Reading = StatusBar::Reading;

const Reading cpuReading{"CPU", {"42%"}, false};
const Reading netReading{"NET", {"\u2191 1.2M", "\u2193 300K"}, false};

TEST(StatusDrawing, WidthByModeAndLineCount) {
    // Geist Mono's digits are 0.6 em: "100%" at 11 points is 26.4 wide, "↑ 888.8M" at 8.5 is 40.8.
    struct Case {
        Metric metric;
        Reading reading;
        double value, graph, both;
    };
    const std::vector<Case> cases = {
        {Metric::cpu, cpuReading, 29, 29, 60},
        {Metric::heat, {"HEAT", {"\u2013"}, false}, 29, 29, 60},
        {Metric::battery, {"CHG", {"100%"}, false}, 29, 29, 60},
        {Metric::network, netReading, 43, 29, 74},
        {Metric::disk, {"DISK", {"R 0", "W 0"}, false}, 43, 29, 74},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusBar::itemSize(c.metric, MenuMode::value, c.reading), QSizeF(c.value, 18)) << c.reading.label;
        EXPECT_EQ(StatusBar::itemSize(c.metric, MenuMode::graph, c.reading), QSizeF(c.graph, 18)) << c.reading.label;
        EXPECT_EQ(StatusBar::itemSize(c.metric, MenuMode::both, c.reading), QSizeF(c.both, 18)) << c.reading.label;
    }
}

TEST(StatusDrawing, WidthNeverFollowsTheValue) {
    for (MenuMode mode : allMenuModes) {
        for (auto [low, high] : {std::pair{0.03, 1.0}, {0.0, 0.004}}) {
            Snapshot a, b;
            a.cpu.total = low;
            b.cpu.total = high;
            EXPECT_EQ(StatusBar::itemSize(Metric::cpu, mode, StatusBar::reading(Metric::cpu, a)),
                      StatusBar::itemSize(Metric::cpu, mode, StatusBar::reading(Metric::cpu, b)));
        }
        Snapshot slow, fast;
        fast.network.inRate = fast.network.outRate = 987'600'000;
        EXPECT_EQ(StatusBar::itemSize(Metric::network, mode, StatusBar::reading(Metric::network, slow)),
                  StatusBar::itemSize(Metric::network, mode, StatusBar::reading(Metric::network, fast)));
    }
}

TEST(StatusDrawing, FahrenheitWidensTheHeatItemToHoldItsUnit) {
    Snapshot s;
    s.sensors.cpu = 100;  // 212°F
    Fmt::fahrenheit = true;
    const Reading r = StatusBar::reading(Metric::heat, s);
    const QSizeF size = StatusBar::itemSize(Metric::heat, MenuMode::value, r);
    const QImage img = renderPainted(size.toSize(), 2, [&](QPainter& p) {
        StatusBar::paint(p, Metric::heat, MenuMode::value, r, {}, true);
    });
    Fmt::fahrenheit = false;
    EXPECT_EQ(size, QSizeF(35, 18));  // "188°F": 5 × 6.6, rounded up, + 2
    // The last letter reaches the right-hand part of the item; nothing is cut at its edge.
    EXPECT_GT(test::changed(img, Qt::transparent, size.width() - 8, 9, size.width() - 2, 17), 0);
    EXPECT_EQ(test::changed(img, Qt::transparent, size.width() - 0.5, 0, size.width(), 18), 0);
}

TEST(StatusDrawing, GraphBarsPadTrimAndClamp) {
    const std::vector<double> three{0.5, 1.3, -0.2};
    const auto bars = StatusBar::graphBars(three);
    for (size_t i = 0; i < 11; ++i) EXPECT_DOUBLE_EQ(bars[i].height(), 1) << i;
    EXPECT_DOUBLE_EQ(bars[11].height(), 6);
    EXPECT_DOUBLE_EQ(bars[12].height(), 12);
    EXPECT_DOUBLE_EQ(bars[13].height(), 1);
    for (size_t i = 0; i < 14; ++i) {
        EXPECT_DOUBLE_EQ(bars[i].left(), 1 + 1.92 * double(i));
        EXPECT_DOUBLE_EQ(bars[i].width(), 1.5);
        EXPECT_DOUBLE_EQ(bars[i].bottom(), 15);  // 3 points above the item's bottom
    }
    // More than 14: the newest 14, oldest at the left. A tiny level keeps a 1-point stub.
    std::vector<double> many(20, 0.0);
    many[6] = 0.25;
    many[19] = 0.01;
    const auto last = StatusBar::graphBars(many);
    EXPECT_DOUBLE_EQ(last[0].height(), 3);
    EXPECT_DOUBLE_EQ(last[13].height(), 1);
    const auto none = StatusBar::graphBars({});
    for (const QRectF& b : none) EXPECT_DOUBLE_EQ(b.height(), 1);
}

QImage drawn(Metric metric, MenuMode mode, const Reading& r, const std::vector<double>& graph, bool dark, double dpr) {
    const QSizeF size = StatusBar::itemSize(metric, mode, r);
    return renderPainted(size.toSize(), dpr, [&](QPainter& p) { StatusBar::paint(p, metric, mode, r, graph, dark); },
                         test::sentinel);
}

TEST(StatusDrawing, GraphColoursFollowThePanel) {
    const std::vector<double> full(14, 1.0);
    for (double dpr : {1.0, 2.0}) {
        const QImage dark = drawn(Metric::memory, MenuMode::graph, cpuReading, full, true, dpr);
        const QImage light = drawn(Metric::memory, MenuMode::graph, cpuReading, full, false, dpr);
        // Inside the newest bar (x 25.96–27.46, y 3–15), well clear of its edges.
        EXPECT_TRUE(near(test::at(dark, 26.7, 9), Theme::pastel(Metric::memory))) << dpr;
        EXPECT_TRUE(near(test::at(light, 26.7, 9), Theme::paper.stroke(Metric::memory))) << dpr;
        // Above the bars nothing is drawn.
        EXPECT_EQ(test::changed(dark, test::sentinel, 0, 0, 29, 2.9), 0) << dpr;
    }
}

// Coral stands 5:1 from a dark panel but barely 2:1 from a light one, where the alert is the deeper red
// that the kit gives alerts on light grounds. Where the shade is unknown, the coral is ringed.
TEST(StatusDrawing, StrainedValueIsInTheAlertColourOfItsPanel) {
    const QColor coral = QColor::fromRgbF(1.0f, 0.54f, 0.42f);
    const struct {
        std::optional<bool> dark;
        QColor alert;
    } cases[] = {{true, coral}, {std::nullopt, coral}, {false, Theme::paper.dangerText()}};
    auto alertPixels = [&](const QImage& img, const QColor& alert) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += near(img.pixelColor(x, y), alert, 2);
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dark ? (*c.dark ? "dark" : "light") : "unknown");
        Reading strained = cpuReading;
        strained.strained = true;
        auto drawnFor = [&](const Reading& r) {
            const QSizeF size = StatusBar::itemSize(Metric::cpu, MenuMode::value, r);
            return renderPainted(size.toSize(), 2, [&](QPainter& p) {
                StatusBar::paint(p, Metric::cpu, MenuMode::value, r, {}, c.dark);
            }, test::sentinel);
        };
        EXPECT_GT(alertPixels(drawnFor(strained), c.alert), 20);
        EXPECT_EQ(alertPixels(drawnFor(cpuReading), c.alert), 0);
    }
}

// Every colour an item draws in stands 3:1 from the panel it is drawn for: the graph of every metric
// and the alert colour as well as the ink.
TEST(StatusDrawing, EveryColourOfAnItemStandsFromItsPanel) {
    for (Metric m : allMetrics) {
        SCOPED_TRACE(std::string(title(m)));
        for (const QColor& light : {test::lightPanel, test::xfceLightPanel}) {
            EXPECT_GE(test::contrast(trayInk::graph(m, false), light), 3.0) << light.name().toStdString();
            EXPECT_GE(test::contrast(trayInk::alert(false), light), 3.0) << light.name().toStdString();
        }
        EXPECT_GE(test::contrast(trayInk::graph(m, true), test::darkPanel), 3.0);
        EXPECT_GE(test::contrast(trayInk::alert(true), test::darkPanel), 3.0);
    }
}

TEST(StatusDrawing, LayoutOfTextAndGraphByMode) {
    // Value mode: the label sits in the top part, the number below it; both start one point in.
    const QImage value = drawn(Metric::cpu, MenuMode::value, cpuReading, {}, true, 2);
    EXPECT_EQ(test::changed(value, test::sentinel, 0, 0, 1, 18), 0);
    EXPECT_GT(test::changed(value, test::sentinel, 1, 0, 29, 6), 0);
    EXPECT_GT(test::changed(value, test::sentinel, 1, 9, 29, 17), 0);
    // Both: the graph in the first 28 points, the text from x 32 on, nothing in the gap.
    const QImage both = drawn(Metric::cpu, MenuMode::both, cpuReading, {0.5}, true, 2);
    EXPECT_GT(test::changed(both, test::sentinel, 1, 3, 28, 16), 0);
    EXPECT_EQ(test::changed(both, test::sentinel, 28, 0, 32, 18), 0);
    EXPECT_GT(test::changed(both, test::sentinel, 32, 0, 60, 18), 0);
    // Two lines: no label, one line above the other.
    const QImage two = drawn(Metric::network, MenuMode::value, netReading, {}, true, 2);
    EXPECT_GT(test::changed(two, test::sentinel, 1, 0, 43, 8.5), 0);
    EXPECT_GT(test::changed(two, test::sentinel, 1, 9.5, 43, 18), 0);
    // Graph mode draws no text at all: only the baseline and the bars.
    const QImage graph = drawn(Metric::cpu, MenuMode::graph, cpuReading, {}, true, 2);
    EXPECT_EQ(test::changed(graph, test::sentinel, 0, 0, 29, 14), 0);
}

TEST(StatusDrawing, IconIsPaintedAtTheSizeAsked) {
    const QIcon icon = StatusBar::draw(Metric::cpu, MenuMode::both, cpuReading, std::vector<double>(30, 1.0), true);
    // Tray hosts are offered the square sizes they draw; anything else gets the natural picture.
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32),
                                                   QSize(44, 44), QSize(48, 48)}));
    EXPECT_EQ(icon.actualSize(QSize(600, 18)), QSize(60, 18));
    const QImage one = icon.pixmap(QSize(60, 18), 1.0).toImage();
    const QImage two = icon.pixmap(QSize(60, 18), 2.0).toImage();
    EXPECT_EQ(one.size(), QSize(60, 18));
    EXPECT_EQ(two.size(), QSize(120, 36));
    // Painted at 2×, not resampled: the same picture as painting the item straight at that scale.
    const QImage direct = renderPainted(QSize(60, 18), 2, [&](QPainter& p) {
        StatusBar::paint(p, Metric::cpu, MenuMode::both, cpuReading, std::vector<double>(14, 1.0), true);
    });
    EXPECT_EQ(two.convertToFormat(QImage::Format_ARGB32_Premultiplied).copy(),
              direct.convertToFormat(QImage::Format_ARGB32_Premultiplied).copy());
    // A square slot of a tray host gets the square layout, filling the square; so does a slot a little
    // taller or wider, in the largest square it holds.
    EXPECT_EQ(icon.pixmap(QSize(22, 22), 1.0).size(), QSize(22, 22));
    EXPECT_EQ(icon.actualSize(QSize(22, 24)), QSize(22, 22));
    EXPECT_EQ(icon.actualSize(QSize(26, 22)), QSize(22, 22));
}

// A slot gets the natural picture only where that fills the slot's height (within a pixel); any slot
// that would shrink it more, whatever its shape, gets the square layout.
TEST(StatusDrawing, TheLayoutFollowsTheRoomOfTheSlot) {
    const struct {
        QSizeF natural, slot;
        bool compact;
    } cases[] = {
        {{60, 18}, {60, 18}, false},  // the natural size
        {{60, 18}, {59, 18}, false},  // a pixel short
        {{60, 18}, {600, 18}, false},
        {{60, 18}, {80, 22}, false},  // wide enough for the whole height
        {{60, 18}, {40, 22}, true},   // wider than square, not enough
        {{60, 18}, {22, 22}, true},
        {{29, 18}, {22, 24}, true},   // trayer at its default height
        {{29, 18}, {22, 28}, true},
        {{29, 18}, {16, 40}, true},   // narrow and tall
        {{29, 18}, {29, 18}, false},
        {{29, 18}, {0, 18}, false},   // nothing to draw in
    };
    for (const auto& c : cases)
        EXPECT_EQ(compactSlot(c.natural, c.slot), c.compact)
            << c.natural.width() << "×" << c.natural.height() << " in " << c.slot.width() << "×" << c.slot.height();
}

// Tray hosts shrink every picture into a slot of 16 to 24 pixels across (twice that at scale 2), square or
// not quite: trayer's are 22 × 24 and 22 × 28. There each item's figure must stand at least 10 pixels
// tall in 22 (8 in 16) in ink that reads on the panel, whatever colour it is drawn in: a strained
// figure, and a graph alone.
TEST(StatusDrawing, ItemsReadInTheSlotsOfTrayHosts) {
    struct Case {
        Metric metric;
        MenuMode mode;
        Reading reading;
    };
    const std::vector<Case> cases = {
        {Metric::cpu, MenuMode::both, {"CPU", {"3%"}, false}},
        {Metric::cpu, MenuMode::both, {"CPU", {"100%"}, false}},
        {Metric::cpu, MenuMode::both, {"CPU", {"97%"}, true}},
        {Metric::memory, MenuMode::value, {"MEM", {"63%"}, false}},
        {Metric::memory, MenuMode::value, {"MEM", {"91%"}, true}},
        {Metric::network, MenuMode::value, netReading},
        {Metric::disk, MenuMode::value, {"DISK", {"R 888.8M", "W 0"}, false}},
        {Metric::disk, MenuMode::both, {"DISK", {"R 12M", "W 300K"}, true}},
        {Metric::heat, MenuMode::value, {"HEAT", {"72°"}, false}},
        {Metric::gpu, MenuMode::graph, {"GPU", {"50%"}, false}},
        {Metric::disk, MenuMode::graph, {"DISK", {"R 0", "W 0"}, false}},
        {Metric::battery, MenuMode::value, {"BAT", {"9%"}, true}},
    };
    const std::vector<double> levels{0.2, 0.9, 0.6, 1.0, 0.4};
    for (const Case& c : cases) {
        for (bool dark : {true, false}) {
            const QIcon icon = StatusBar::draw(c.metric, c.mode, c.reading, levels, dark);
            for (const QColor& ground : dark ? std::vector<QColor>{test::darkPanel}
                                             : std::vector<QColor>{test::lightPanel, test::xfceLightPanel}) {
                for (auto [slot, least] : {std::pair{QSize(16, 16), 8}, {QSize(22, 22), 10}, {QSize(24, 24), 10},
                                           {QSize(44, 44), 20}, {QSize(22, 24), 10}, {QSize(22, 28), 10},
                                           {QSize(24, 22), 10}, {QSize(16, 24), 8}}) {
                    SCOPED_TRACE(std::string(c.reading.label) + " " + c.reading.lines[0] + " " + std::string(toString(c.mode)) +
                                 (c.reading.strained ? " strained on " : " on ") + ground.name().toStdString() + " in " +
                                 std::to_string(slot.width()) + "×" + std::to_string(slot.height()));
                    const test::Ink ink = test::readableInk(icon.pixmap(slot, 1.0).toImage(), ground);
                    EXPECT_GE(ink.height, least);
                    EXPECT_LE(ink.height, std::min(slot.width(), slot.height()));
                }
            }
        }
        // At scale 2 the square is drawn for its pixels, not a smaller square enlarged.
        const QIcon icon = StatusBar::draw(c.metric, c.mode, c.reading, levels, true);
        const QImage two = icon.pixmap(QSize(44, 44), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage one = icon.pixmap(QSize(22, 22), 1.0).toImage();
        for (auto how : {Qt::FastTransformation, Qt::SmoothTransformation})
            EXPECT_NE(two, one.scaled(44, 44, Qt::IgnoreAspectRatio, how).convertToFormat(QImage::Format_ARGB32))
                << c.reading.label;
    }
}

// Two lines share a square: each rate is cut to its lead and three characters at most, so that at 22
// pixels no character is drawn narrower than 5.
TEST(StatusDrawing, RatesInASquareKeepTheirCharactersReadable) {
    const struct {
        Reading reading;
        QString first, second;
    } cases[] = {
        {{"NET", {"\u2191 1.2M", "\u2193 300K"}, false}, "\u21911M", "\u2193.3M"},
        {{"NET", {"\u2191 999", "\u2193 12K"}, false}, "\u2191999", "\u219312K"},
        {{"NET", {"\u2191 960K", "\u2193 99.5K"}, false}, "\u21911M", "\u2193.1M"},
        {{"DISK", {"R 888.8M", "W 0"}, false}, "R.9G", "W0"},
        {{"DISK", {"R 45.6G", "W 100M"}, false}, "R46G", "W.1G"},
    };
    for (const auto& c : cases) {
        const std::vector<StatusBar::SquareText> texts = StatusBar::squareTexts(22, MenuMode::value, c.reading);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].text.toStdString(), c.first.toStdString());
        EXPECT_EQ(texts[1].text.toStdString(), c.second.toStdString());
        for (int side : {22, 24})
            for (const StatusBar::SquareText& t : StatusBar::squareTexts(side, MenuMode::value, c.reading)) {
                const double perCharacter = QFontMetricsF(t.font).horizontalAdvance(t.text) * t.squeeze / double(t.text.size());
                EXPECT_GE(perCharacter, 5.0 - 1e-9) << t.text.toStdString() << " at " << side;
            }
    }
}

// Items for what the computer lacks (no GPU, no battery, no temperature) each read a dash: in a square
// slot each puts its label over the dash, in every mode, so that two of them side by side are told apart;
// in the natural picture the label stands over the dash in place of a graph of nothing.
TEST(StatusDrawing, ItemsOfWhatIsLackingNameThemselves) {
    Snapshot none;
    none.gpu.present = false;
    const std::pair<Metric, QString> lacking[] = {{Metric::gpu, "GPU"}, {Metric::heat, "HEAT"}, {Metric::battery, "BAT"}};
    for (MenuMode mode : allMenuModes) {
        std::vector<QImage> squares;
        for (const auto& [metric, label] : lacking) {
            SCOPED_TRACE(label.toStdString() + " " + std::string(toString(mode)));
            const Reading r = StatusBar::reading(metric, none);
            ASSERT_TRUE(r.absent());
            const std::vector<StatusBar::SquareText> texts = StatusBar::squareTexts(22, mode, r);
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[0].text, label);
            EXPECT_EQ(texts[1].text, QStringLiteral("\u2013"));
            const QIcon icon = StatusBar::draw(metric, mode, r, std::vector<double>(14, 0.0), true);
            squares.push_back(icon.pixmap(QSize(22, 22), 1.0).toImage());
            // The label reads in the square as any figure does.
            EXPECT_GE(test::readableInk(squares.back(), test::darkPanel).height, 10);
            // The natural picture: text in the top part where a graph would stand, no bars beneath.
            const QImage natural = drawn(metric, mode, r, std::vector<double>(14, 1.0), true, 2);
            EXPECT_GT(test::changed(natural, test::sentinel, 1, 0, 29, 2.9), 0);
        }
        EXPECT_NE(squares[0], squares[1]);
        EXPECT_NE(squares[1], squares[2]);
    }
    // A figure the computer has is no dash, and a graph mode item of it draws no text.
    EXPECT_FALSE(StatusBar::reading(Metric::cpu, none).absent());
    EXPECT_TRUE(StatusBar::squareTexts(22, MenuMode::graph, cpuReading).empty());
}

// Where no one can tell the panel's shade, the ink is ringed so that it reads on a dark and on a light
// ground alike; where the shade is known, there is no ring.
TEST(StatusDrawing, InkOfUnknownShadeReadsOnEitherGround) {
    const std::vector<double> levels{0.5, 1.0};
    for (const QIcon& icon : {StatusBar::draw(Metric::cpu, MenuMode::both, cpuReading, levels, std::nullopt),
                              StatusBar::draw(Metric::network, MenuMode::value, netReading, {}, std::nullopt),
                              StatusBar::mark(std::nullopt)}) {
        for (const QColor& ground : {test::darkPanel, test::lightPanel, QColor(0x80, 0x80, 0x80)}) {
            for (int side : {16, 22, 44}) {
                const test::Ink ink = test::readableInk(icon.pixmap(QSize(side, side), 1.0).toImage(), ground);
                EXPECT_GE(ink.height, side * 10 / 22) << ground.name().toStdString() << " " << side;
                EXPECT_GE(ink.pixels, side * side / 10) << ground.name().toStdString() << " " << side;
            }
        }
    }
    // Known shades: white ink alone reads on the dark panel, black alone on the light one.
    const test::Ink onDark = test::readableInk(
        StatusBar::draw(Metric::memory, MenuMode::value, cpuReading, {}, true).pixmap(22, 22).toImage(), test::lightPanel);
    EXPECT_EQ(onDark.pixels, 0);
    const test::Ink onLight = test::readableInk(
        StatusBar::draw(Metric::memory, MenuMode::value, cpuReading, {}, false).pixmap(22, 22).toImage(), test::darkPanel);
    EXPECT_EQ(onLight.pixels, 0);
}

TEST(StatusDrawing, MarkIsABoxWithThreeBars) {
    for (bool dark : {true, false}) {
        const QImage img = renderPainted(QSize(18, 18), 2, [&](QPainter& p) { StatusBar::paintMark(p, dark); },
                                         test::sentinel);
        const QColor ink = dark ? Qt::white : Qt::black;
        EXPECT_TRUE(near(test::at(img, 9.25, 6), ink));     // the tall middle bar
        EXPECT_TRUE(near(test::at(img, 9, 2.7), ink));      // the box's top edge
        EXPECT_TRUE(near(test::at(img, 7.45, 12), test::sentinel));  // between the first two bars
        EXPECT_EQ(test::changed(img, test::sentinel, 0, 0, 18, 1.9), 0);
    }
}

}  // namespace
}  // namespace vt::ui

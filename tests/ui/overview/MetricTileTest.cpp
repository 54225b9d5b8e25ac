#include <gtest/gtest.h>

#include <QSignalSpy>

#include "OverviewSamples.h"
#include "UiFixtures.h"
#include "UiProbe.h"
#include "fmt/Fmt.h"
#include "ui/kit/Strips.h"
#include "ui/kit/core/Render.h"
#include "ui/kit/core/Text.h"
#include "ui/pages/overview/HoverArrow.h"
#include "ui/pages/overview/MetricTile.h"

namespace vt::ui {
namespace {

using test::at;
using test::near;

TEST(MetricTile, BeforeTheFirstSample) {
    // Every value is a dash and no detail stands under it: the empty sample's "0 cores · load 0.0" or
    // "pressure normal" would be figures nothing measured.
    for (Metric m : allMetrics) {
        EXPECT_EQ(MetricTile::value(m, Snapshot{}, false), "–") << int(m);
        EXPECT_EQ(MetricTile::detail(m, Snapshot{}, false), "") << int(m);
    }
    // A sample that holds the figures does not change that until there is data.
    EXPECT_EQ(MetricTile::value(Metric::cpu, test::busySample(), false), "–");
    EXPECT_EQ(MetricTile::detail(Metric::cpu, test::busySample(), false), "");
}

TEST(MetricTile, ValuesAndDetails) {
    const Snapshot busy = test::busySample();
    Snapshot charging = busy;
    charging.battery.charging = true;
    Snapshot cool;  // no temperature reading, no battery
    Snapshot noGpu = busy;
    noGpu.gpu = {0, 0, "GPU", false};
    const struct {
        Metric metric;
        const Snapshot& s;
        const char* value;
        const char* detail;
    } cases[] = {
        {Metric::cpu, busy, "72%", "10 cores · load 3.5"},
        {Metric::memory, busy, "12.8 GB", "of 16.0 GB · pressure elevated"},
        {Metric::gpu, busy, "38%", "2.00 GB in use"},
        {Metric::gpu, noGpu, "None", "No GPU in this computer"},
        {Metric::disk, busy, "60.0 MB/s", "210 GB free"},
        {Metric::network, busy, "3.6 MB/s", "wlp2s0"},
        {Metric::battery, busy, "63%", "On battery"},
        {Metric::battery, charging, "63%", "Charging"},
        {Metric::battery, cool, "0%", "On battery"},  // no battery: the empty record
        {Metric::heat, busy, "86°", "hottest sensor"},
        {Metric::heat, cool, "–", "hottest sensor"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MetricTile::value(c.metric, c.s, true), c.value) << int(c.metric);
        EXPECT_EQ(MetricTile::detail(c.metric, c.s, true), c.detail) << int(c.metric);
    }
    Fmt::bits = true;
    EXPECT_EQ(MetricTile::value(Metric::network, busy, true), "28.9 Mb/s");
    Fmt::bits = false;
}

// A tile too narrow for its whole detail drops its less important part and keeps its point whole: the
// memory's pressure, at the width of a tile in the window at its smallest and at its usual size.
TEST(MetricTile, ANarrowTileKeepsTheDetailsPoint) {
    const struct {
        int width;
        const char* shown;
    } cases[] = {
        {180, "pressure elevated"},
        {237, "of 16.0 GB · pressure elevated"},
        {60, "pressure elevated"},  // even the short form is cut where nothing else is left
    };
    for (const auto& c : cases) {
        MetricTile tile(Metric::memory);
        tile.setState(test::busySample(), true, {});
        tile.resize(c.width, tile.sizeHint().height());
        renderWidget(&tile, 1);
        EXPECT_EQ(tile.detailText()->text().toStdString(), c.shown) << c.width;
        if (c.width >= 180) {
            EXPECT_FALSE(layoutText(tile.detailText()->text(), tile.detailText()->style(), tile.detailText()->width()).elided)
                << c.width;
        }
    }
    EXPECT_EQ(MetricTile::details(Metric::memory, test::busySample(), true),
              (QStringList{"of 16.0 GB · pressure elevated", "pressure elevated"}));
}

TEST(MetricTile, BarsShowTheLast32LevelsAtTheRight) {
    MetricTile tile(Metric::cpu);
    tile.resize(240, tile.sizeHint().height());
    std::vector<double> many(90, 0.0);
    many.back() = 1;
    many[90 - 32] = 1;  // the oldest level still shown
    many[90 - 33] = 1;  // one before it: gone
    tile.setState(test::busySample(), true, many);
    renderWidget(&tile, 1);
    const BarStrip* bars = tile.bars();
    EXPECT_EQ(bars->height(), MetricTile::barHeight);
    auto full = [&](const std::vector<double>& live) {
        const auto rects = BarStrip::bars(BarStrip::barValues(live, MetricTile::barSlots), std::nullopt,
                                          QSizeF(bars->size()), 2, 1);
        std::vector<int> out;
        for (size_t i = 0; i < rects.size(); ++i)
            if (rects[i].height() >= MetricTile::barHeight) out.push_back(int(i));
        return out;
    };
    EXPECT_EQ(full(bars->values()), (std::vector<int>{0, 31}));
    tile.setState(test::busySample(), true, std::vector<double>(5, 1.0));
    EXPECT_EQ(full(bars->values()), (std::vector<int>{27, 28, 29, 30, 31}));
    // The strip is drawn in the ink for pastels at the tile's right end.
    const QImage img = renderWidget(&tile, 2);
    const QPointF last = bars->geometry().bottomRight() - QPointF(2, 6);
    EXPECT_TRUE(near(at(img, last.x(), last.y()), Theme::onPastel()));
}

TEST(MetricTile, LayoutInsideThePastel) {
    MetricTile tile(Metric::memory);
    tile.setState(test::busySample(), true, {});
    tile.resize(237, tile.sizeHint().height());
    renderWidget(&tile, 1);
    const Text* value = tile.valueText();
    const Text* detail = tile.detailText();
    // Padded 14 at the sides and 12 top and bottom; the figure 13 below the header and 4 above the detail,
    // the detail 10 above the 26-point bars.
    EXPECT_EQ(value->mapTo(&tile, QPoint()).x(), 14);
    EXPECT_EQ(tile.arrow()->mapTo(&tile, QPoint()).x() + HoverArrow::size, 237 - 14);
    const int valueTop = value->mapTo(&tile, QPoint()).y();
    const int detailTop = detail->mapTo(&tile, QPoint()).y();
    const int barsTop = tile.bars()->mapTo(&tile, QPoint()).y();
    EXPECT_EQ(detailTop - (valueTop + value->height()), 4);
    EXPECT_EQ(barsTop - (detailTop + detail->height()), 10);
    EXPECT_EQ(tile.height() - (barsTop + MetricTile::barHeight), 12);
    // A figure too long for a narrow tile shrinks on its one line instead of widening the tile.
    tile.resize(120, tile.height());
    renderWidget(&tile, 1);
    EXPECT_EQ(tile.width(), 120);
    EXPECT_LT(layoutText(value->text(), value->style(), value->width()).scale, 1);
}

TEST(MetricTile, HoverShowsTheArrowAndATapIsReported) {
    test::Window w({300, 200});
    auto* tile = new MetricTile(Metric::gpu, &w.root);
    tile->setGeometry(10, 10, 240, tile->sizeHint().height());
    ASSERT_TRUE(w.show());
    QSignalSpy taps(tile, &MetricTile::clicked);
    EXPECT_EQ(tile->arrow()->opacity(), 0);
    QTest::mouseMove(&w.root, QPoint(100, 40));
    EXPECT_EQ(tile->arrow()->opacity(), MetricTile::arrowOpacity);
    // A tap on a child (the figure) or on the padding counts alike.
    w.click(w.map(tile->valueText(), tile->valueText()->rect().center()));
    w.click(QPoint(12, 12));
    EXPECT_EQ(taps.count(), 2);
    QTest::mouseMove(&w.root, QPoint(290, 190));
    EXPECT_EQ(tile->arrow()->opacity(), 0);
    EXPECT_FALSE(tile->isHovered());
}

}  // namespace
}  // namespace vt::ui

/*
 * Checks which tiles the breakdown gives for each metric, with their labels, values and notes.
 * Most tests call the static tiles function with a hand-made Snapshot, history totals and a flag
 * that tells whether a sample has arrived, so they need no widget; the last one builds the row and
 * measures its layout. Many expected texts come from Fmt itself and so follow its current units.
 * Tiles are often picked by index, so their order is part of what is checked.
 */
#include <gtest/gtest.h>

#include "MetricFixture.h"
#include "fmt/Fmt.h"
#include "ui/kit/Theme.h"
#include "ui/pages/metric/MetricBreakdown.h"

namespace vt::ui {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
using Tile = MetricBreakdown::TileData;
using Tiles = MetricBreakdown::Tiles;

// A sample of all zeros, as from a computer without a GPU's figures, a battery, a temperature sensor or a
// power reading: its tiles of what it has read zero; what it lacks has no tile.
TEST(MetricBreakdown, TilesOfTheEmptySample) {
    const Snapshot s;
    const HistoryTotals none;
    // Taken from Fmt, so a change in how it writes a zero does not break these cases.
    const QString zeroMem = q(Fmt::mem(0)), zeroBytes = q(Fmt::bytes(0)), zeroRate = q(Fmt::rate(0));
    const struct {
        Metric metric;
        Tiles tiles;
    } cases[] = {
        {Metric::cpu,
         {Tile{"Total", "0%", "0 cores", Theme::peach()}, Tile{"Apps (user)", "0%", std::nullopt, Theme::butter()},
          Tile{"Linux (system)", "0%", std::nullopt, Theme::lavender()},
          Tile{"Load, 1 min", "0.00", "5 min 0.00", Theme::sky()}}},
        {Metric::memory,
         {Tile{"App memory", zeroMem, std::nullopt, Theme::lavender()},
          Tile{"Wired", zeroMem, "kept by Linux", Theme::sky()}, Tile{"Compressed", zeroMem, std::nullopt, Theme::pink()},
          Tile{"Cached files", zeroMem, "freed when needed", Theme::mint()}}},
        // A GPU whose watts are not known yet, and which shares no temperature.
        {Metric::gpu,
         {Tile{"Busy", "0%", std::nullopt, Theme::mint()}, Tile{"Memory in use", zeroMem, std::nullopt, Theme::lavender()},
          Tile{"Power", "–", std::nullopt, Theme::butter()}}},
        {Metric::disk,
         {Tile{"Reading", zeroRate, std::nullopt, Theme::butter()}, Tile{"Writing", zeroRate, std::nullopt, Theme::peach()},
          Tile{"Written today", zeroBytes, std::nullopt, Theme::lavender()},
          Tile{"Free", zeroBytes, "of " + zeroBytes, Theme::mint()}}},
        {Metric::network,
         {Tile{"Download", zeroRate, std::nullopt, Theme::sky()}, Tile{"Upload", zeroRate, std::nullopt, Theme::aqua()},
          Tile{"Today", zeroBytes, "↓ " + zeroBytes + "  ↑ " + zeroBytes, Theme::lavender()},
          Tile{"Last 7 days", zeroBytes, std::nullopt, Theme::butter()}}},
        // No battery and no power reading: nothing to tell.
        {Metric::battery, {}},
        {Metric::heat, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(toString(c.metric)));
        const Tiles got = MetricBreakdown::tiles(c.metric, s, none, true);
        // Asserted, not just expected, because the loop below indexes the expected list by the
        // length of the result.
        ASSERT_EQ(got.size(), c.tiles.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.tiles[i]) << i << " " << got[i].label.toStdString();
    }
    // Before the first sample nothing is known to be missing: every tile stands, a dash over an empty note.
    const std::pair<Metric, QStringList> waiting[] = {
        {Metric::gpu, {"Busy", "Memory in use", "Power", "Temperature"}},
        {Metric::battery, {"Charge", "Time left", "Computer uses", "Health"}},
        {Metric::heat, {"CPU", "GPU", "SSD", "Battery"}},
    };
    // The same empty sample with the flag false: the GPU now has four tiles instead of three, and
    // battery and heat have four instead of none.
    for (const auto& [metric, labels] : waiting) {
        QStringList got;
        for (const Tile& t : MetricBreakdown::tiles(metric, s, none, false)) {
            got << t.label;
            EXPECT_EQ(t.value, "–") << t.label.toStdString();
        }
        EXPECT_EQ(got, labels);
    }
}

// A tile of what the computer lacks is left out, and one of what it has stays, a dash while its figure is
// not known: a GPU's, a battery's, a temperature's, the power's.
TEST(MetricBreakdown, WhatTheComputerLacksHasNoTile) {
    Snapshot bare;
    // A default sample counts as having a GPU, as the test of the empty sample shows, so it has to
    // be switched off here.
    bare.gpu.present = false;
    Snapshot desktop = bare;  // its processor reports the power drawn; one sensor of its processors
    desktop.power.system = 40;
    desktop.sensors.cpu = 52;
    desktop.sensors.ssd = 38;
    // Starts from a fresh sample and not from the bare one, so it keeps its GPU. It is neither
    // charging nor plugged in, which gives the label "Drawing" below.
    Snapshot laptop;
    laptop.battery.present = true;
    laptop.battery.percent = 80;
    laptop.sensors.gpu = 61;
    laptop.sensors.battery = 30;
    const struct {
        const char* what;
        Metric metric;
        // A reference, so the samples above must outlive this table.
        const Snapshot& s;
        QStringList labels;
    } cases[] = {
        {"no GPU", Metric::gpu, bare, {}},
        {"a GPU with a sensor", Metric::gpu, laptop, {"Busy", "Memory in use", "Power", "Temperature"}},
        {"no battery, no power reading", Metric::battery, bare, {}},
        {"no battery, the power measured", Metric::battery, desktop, {"Computer uses"}},
        {"a battery", Metric::battery, laptop, {"Charge", "Time left", "Drawing", "Health"}},
        {"no sensor", Metric::heat, bare, {}},
        {"a desktop's sensors", Metric::heat, desktop, {"CPU", "SSD"}},
        {"a laptop's sensors", Metric::heat, laptop, {"GPU", "Battery"}},
    };
    for (const auto& c : cases) {
        QStringList got;
        for (const Tile& t : MetricBreakdown::tiles(c.metric, c.s, {}, true)) got << t.label;
        // The lists are compared in order, so this checks the sequence of the tiles as well as
        // which are left out.
        EXPECT_EQ(got, c.labels) << c.what;
    }
    // With no battery, the one tile left shows the system's measured power.
    EXPECT_EQ(MetricBreakdown::tiles(Metric::battery, desktop, {}, true).front().value, q(Fmt::watts(40)));
}

// Fractions become percentages (0.42 reads 42%) and loads are rounded to two decimals (3.456 reads
// 3.46, 2.1 reads 2.10).
TEST(MetricBreakdown, FiguresOfASample) {
    Snapshot s;
    s.cpu.total = 0.42;
    s.cpu.user = 0.3;
    s.cpu.system = 0.12;
    s.cpu.cores.assign(12, 0.4);
    s.cpu.load = {3.456, 2.1, 1};
    // The size comes before the free space: the 40e9 becomes the value of the Free tile and the
    // 500e9 its note.
    s.disk.volumes = {{"nvme0n1p2", "/", 500'000'000'000, 40'000'000'000, true}};
    s.sensors.cpu = 55;
    s.sensors.cpuMax = 71;
    s.sensors.gpu = 60;
    s.sensors.ssd = 40;
    s.sensors.battery = 31;
    s.power.gpu = 7.5;
    // The checks below rest on these totals: 1.5e9 bytes written today, 2e9 received and 5e8 sent
    // today, which add up to 2.5e9, and 1e10 over seven days.
    const HistoryTotals totals = test::sampleTotals();
    const Tiles cpu = MetricBreakdown::tiles(Metric::cpu, s, totals, true);
    EXPECT_EQ(cpu[0].value, "42%");
    EXPECT_EQ(cpu[0].note, "12 cores");
    EXPECT_EQ(cpu[3].value, "3.46");
    EXPECT_EQ(cpu[3].note, "5 min 2.10");
    const Tiles disk = MetricBreakdown::tiles(Metric::disk, s, totals, true);
    EXPECT_EQ(disk[2].value, q(Fmt::bytes(1.5e9)));
    EXPECT_EQ(disk[3].value, q(Fmt::bytes(40e9)));
    EXPECT_EQ(disk[3].note, "of " + q(Fmt::bytes(500e9)));
    const Tiles net = MetricBreakdown::tiles(Metric::network, s, totals, true);
    EXPECT_EQ(net[2].value, q(Fmt::bytes(2.5e9)));
    EXPECT_EQ(net[2].note, "↓ " + q(Fmt::bytes(2e9)) + "  ↑ " + q(Fmt::bytes(5e8)));
    EXPECT_EQ(net[3].value, q(Fmt::bytes(1e10)));
    EXPECT_EQ(MetricBreakdown::tiles(Metric::gpu, s, totals, true)[2].value, q(Fmt::watts(7.5)));
    const Tiles heat = MetricBreakdown::tiles(Metric::heat, s, totals, true);
    // The CPU tile alone has a note, taken from the hottest core's 71 and not from the 55 of its
    // value.
    EXPECT_EQ(heat[0].note, "hottest core " + q(Fmt::temperature(71)));
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(heat[i].note, std::nullopt);

    // Bits change the rates and leave the byte totals; Fahrenheit changes every temperature.
    Fmt::bits = true;
    Fmt::fahrenheit = true;
    s.network.inRate = 1e6;
    // The expected text is made under the same flag, so it cannot show by itself that bits are in
    // use; the next check looks for the unit.
    EXPECT_EQ(MetricBreakdown::tiles(Metric::network, s, totals, true)[0].value, q(Fmt::rate(1e6)));
    EXPECT_TRUE(MetricBreakdown::tiles(Metric::network, s, totals, true)[0].value.contains("b/s"));
    // The earlier tiles were built before the flag changed, so equal texts mean the total is still
    // in bytes.
    EXPECT_EQ(MetricBreakdown::tiles(Metric::network, s, totals, true)[2].value, net[2].value);
    EXPECT_TRUE(MetricBreakdown::tiles(Metric::heat, s, totals, true)[0].note->endsWith("°F"));
    // The flags are static and outlive this test, so they are put back for the tests that follow.
    // The checks above are EXPECT, which carry on after a failure, so this is still reached.
    Fmt::bits = false;
    Fmt::fahrenheit = false;
}

// Charging decides first: it gives "Full in" and "Charging at" whether or not the adapter is in.
// Otherwise the adapter chooses between "Computer uses" and "Drawing". The note under the power
// follows the adapter alone.
TEST(MetricBreakdown, BatteryTilesFollowTheCharger) {
    Snapshot s;
    s.battery.present = true;
    s.battery.percent = 64.6;
    s.battery.minutesLeft = 95;
    s.battery.watts = 18;
    s.battery.health = 87.6;
    s.battery.cycles = 300;
    // Differs from the battery's 18 on purpose of the check: 25 may appear only when plugged in
    // without charging, so a value from the wrong source shows.
    s.power.system = 25;
    const struct {
        bool charging, pluggedIn;
        QString state, timeLabel, powerLabel, powerValue, powerNote;
    } cases[] = {
        {true, true, "charging", "Full in", "Charging at", q(Fmt::watts(18)), "on power adapter"},
        {true, false, "charging", "Full in", "Charging at", q(Fmt::watts(18)), "from the battery"},
        {false, true, "plugged in", "Time left", "Computer uses", q(Fmt::watts(25)), "on power adapter"},
        {false, false, "on battery", "Time left", "Drawing", q(Fmt::watts(18)), "from the battery"},
    };
    for (const auto& c : cases) {
        s.battery.charging = c.charging;
        s.battery.pluggedIn = c.pluggedIn;
        const Tiles t = MetricBreakdown::tiles(Metric::battery, s, {}, true);
        // 64.6 is rounded, not cut; the health of 87.6 likewise reads 88% below.
        EXPECT_EQ(t[0].value, "65%");
        EXPECT_EQ(t[0].note, c.state);
        EXPECT_EQ(t[1].label, c.timeLabel);
        EXPECT_EQ(t[1].value, q(Fmt::minutes(95)));
        EXPECT_EQ((std::array{t[2].label, t[2].value, *t[2].note}), (std::array{c.powerLabel, c.powerValue, c.powerNote}));
    }
    // The sample still has the flags of the last case, on battery.
    EXPECT_EQ(MetricBreakdown::tiles(Metric::battery, s, {}, true)[3], (Tile{"Health", "88%", "300 cycles", Theme::lavender()}));
    // The health and the cycle note are told apart.
    s.battery.health.reset();
    EXPECT_EQ(MetricBreakdown::tiles(Metric::battery, s, {}, true)[3].value, "–");
    EXPECT_EQ(MetricBreakdown::tiles(Metric::battery, s, {}, true)[3].note, "300 cycles");
    s.battery.health = 90;
    s.battery.cycles.reset();
    EXPECT_EQ(MetricBreakdown::tiles(Metric::battery, s, {}, true)[3].note, std::nullopt);
    // Without its figures the adapter tile says so rather than 0 W.
    s.battery = BatteryStat{};
    s.battery.present = true;
    s.battery.pluggedIn = true;
    // The system's power lies outside the battery's part of the sample, so the fresh battery above
    // does not clear it. Plugged in without charging, the tile reads just this figure and must
    // fall back to the dash.
    s.power.system.reset();
    EXPECT_EQ(MetricBreakdown::tiles(Metric::battery, s, {}, true)[2].value, "–");
}

TEST(MetricBreakdown, TilesShareTheRowAndStandEquallyTall) {
    Snapshot s;
    s.sensors.cpu = 50;
    s.sensors.cpuMax = 60;  // only the first tile has a note
    s.sensors.ssd = 40;
    auto* row = new MetricBreakdown(Metric::heat);
    test::InColumn<MetricBreakdown> c(row, 1000, 400);
    // Four tiles, and then the two of a computer that shares two temperatures: those shown share the row.
    for (bool four : {true, false}) {
        SCOPED_TRACE(four ? "four" : "two");
        s.sensors.gpu = four ? std::optional(61.0) : std::nullopt;
        s.sensors.battery = four ? std::optional(30.0) : std::nullopt;
        // The same row takes both states, so the second round also checks that tiles shown before
        // are hidden again.
        row->setState(s, {}, true);
        renderWidget(&c.host, 1);
        std::vector<QRect> tiles;
        // The row can hold widgets for tiles not shown, so they are filtered out. isVisibleTo
        // answers as if the row itself were shown, so no window has to be on screen.
        for (QWidget* t : row->tileWidgets())
            if (t->isVisibleTo(row)) tiles.push_back(t->geometry());
        ASSERT_EQ(tiles.size(), four ? 4u : 2u);
        for (const QRect& t : tiles) {
            // One pixel of slack, as the row's width need not divide evenly among the tiles.
            EXPECT_NEAR(t.width(), tiles[0].width(), 1);
            // Heights must match exactly, although just the first tile has a note to make room
            // for.
            EXPECT_EQ(t.height(), tiles[0].height());
        }
        // QRect::right() is left plus width minus one, so one is added to get the full span, gaps
        // between tiles included.
        EXPECT_NEAR(tiles.back().right() - tiles.front().left() + 1, 1000, 1);
        EXPECT_TRUE(row->notes()[0]->isVisibleTo(row));
        EXPECT_FALSE(row->notes()[1]->isVisibleTo(row));
    }
}

}  // namespace
}  // namespace vt::ui

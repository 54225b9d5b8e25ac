/*
 * Pins down how StatusBar turns a Snapshot into the label, text lines and strained flag of a tray
 * item, into its tooltip, and into the key that tells whether the item must be drawn again. Each
 * test fills plain Snapshots or Readings and compares the result with a table or a few fixed
 * values, so no picture is drawn here. The unit flags in Fmt are shared by the whole process: a
 * test that switches them on must switch them off again, because the other expectations are in
 * Celsius and bytes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fmt/Fmt.h"
#include "ui/tray/StatusBar.h"

namespace vt::ui {
namespace {

using Reading = StatusBar::Reading;

// One row of the table. The setter edits a default Snapshot, so a row names just the fields it
// depends on and the defaults do the rest: a GPU counts as present unless the row says otherwise,
// a battery does not.
struct ReadingCase {
    const char* name;
    Metric metric;
    std::function<void(Snapshot&)> set;
    Reading expected;
};

Volume mainVolume(uint64_t total, uint64_t free) {
    return Volume{.name = "root", .path = "/", .total = total, .free = free, .isMain = true};
}

// Sets present because a default Snapshot has no battery and would read as a dash whatever the
// percentage.
BatteryStat battery(double percent, bool charging, bool pluggedIn) {
    BatteryStat b;
    b.present = true;
    b.percent = percent;
    b.charging = charging;
    b.pluggedIn = pluggedIn;
    return b;
}

// Rows come in pairs on either side of a limit, and the strained flag is judged on the raw value,
// not the printed one. CPU at 0.901 still prints 90% but is strained, while heat at 94.9 prints
// 95° and is not.
TEST(StatusReading, EveryMetricAtItsBoundaries) {
    const std::vector<ReadingCase> cases = {
        {"cpu at 90% is not strained", Metric::cpu, [](Snapshot& s) { s.cpu.total = 0.9; }, {"CPU", {"90%"}, false}},
        {"cpu above 90% is", Metric::cpu, [](Snapshot& s) { s.cpu.total = 0.901; }, {"CPU", {"90%"}, true}},
        {"cpu barely busy", Metric::cpu, [](Snapshot& s) { s.cpu.total = 0.004; }, {"CPU", {"<1%"}, false}},
        {"memory never reads <1%", Metric::memory,
         [](Snapshot& s) {
             // 400 MB of 100 GB is 0.4%, which prints as 0% here, whereas the CPU row with the
             // same share prints <1%.
             s.memory.total = 100'000'000'000;
             s.memory.app = 400'000'000;
         },
         {"MEM", {"0%"}, false}},
        {"memory full but calm", Metric::memory,
         [](Snapshot& s) {
             // Usage alone does not strain memory: 97% under warning pressure stays calm, while
             // 12% under critical pressure in the next row is strained.
             s.memory.total = 100;
             s.memory.app = 97;
             s.memory.pressure = Pressure::warning;
         },
         {"MEM", {"97%"}, false}},
        {"memory strained only by critical pressure", Metric::memory,
         [](Snapshot& s) {
             s.memory.total = 100;
             s.memory.app = 12;
             s.memory.pressure = Pressure::critical;
         },
         {"MEM", {"12%"}, true}},
        {"memory without a total", Metric::memory, [](Snapshot&) {}, {"MEM", {"0%"}, false}},
        {"gpu at 95% is not strained", Metric::gpu, [](Snapshot& s) { s.gpu.utilization = 0.95; },
         {"GPU", {"95%"}, false}},
        {"gpu above 95% is", Metric::gpu, [](Snapshot& s) { s.gpu.utilization = 0.951; }, {"GPU", {"95%"}, true}},
        {"disk just under 10 GB free", Metric::disk,
         [](Snapshot& s) {
             // Rates are shortened in decimal steps, so 1,234,000 becomes 1.2M and 48,000 becomes
             // 48K. The flag comes from the free space, here one byte short of 10,000,000,000; the
             // row after it has exactly that much and is calm.
             s.disk.readRate = 1'234'000;
             s.disk.writeRate = 48'000;
             s.disk.volumes = {mainVolume(500'000'000'000, 9'999'999'999)};
         },
         {"DISK", {"R 1.2M", "W 48K"}, true}},
        {"disk with 10 GB free", Metric::disk,
         [](Snapshot& s) { s.disk.volumes = {mainVolume(500'000'000'000, 10'000'000'000)}; },
         {"DISK", {"R 0", "W 0"}, false}},
        {"disk without volumes", Metric::disk, [](Snapshot&) {}, {"DISK", {"R 0", "W 0"}, false}},
        {"network: upload first, never strained", Metric::network,
         [](Snapshot& s) {
             s.network.outRate = 1'200'000;
             s.network.inRate = 300'000;
         },
         {"NET", {"\u2191 1.2M", "\u2193 300K"}, false}},
        {"battery at 9% on its own", Metric::battery,
         [](Snapshot& s) { s.battery = battery(9, false, false); },
         {"BAT", {"9%"}, true}},
        {"battery at 9% plugged in but not charging", Metric::battery,
         [](Snapshot& s) { s.battery = battery(9, false, true); },
         {"BAT", {"9%"}, false}},
        {"battery at 9% charging", Metric::battery,
         [](Snapshot& s) { s.battery = battery(9, true, true); },
         {"CHG", {"9%"}, false}},
        {"battery at 10% on its own", Metric::battery,
         [](Snapshot& s) { s.battery = battery(10, false, false); },
         {"BAT", {"10%"}, false}},
        {"no battery: a dash, never a strained 0%", Metric::battery, [](Snapshot&) {}, {"BAT", {"\u2013"}, false}},
        {"no GPU: a dash, never an idle 0%", Metric::gpu, [](Snapshot& s) { s.gpu.present = false; },
         {"GPU", {"\u2013"}, false}},
        {"heat at 95° is strained", Metric::heat, [](Snapshot& s) { s.sensors.cpuMax = 95; }, {"HEAT", {"95°"}, true}},
        {"heat just under 95°", Metric::heat, [](Snapshot& s) { s.sensors.gpu = 94.9; }, {"HEAT", {"95°"}, false}},
        {"heat without a reading", Metric::heat, [](Snapshot& s) { s.sensors.ssd = 99; }, {"HEAT", {"\u2013"}, false}},
    };
    for (const ReadingCase& c : cases) {
        // A new Snapshot for each row keeps one row's values from leaking into the next.
        Snapshot s;
        c.set(s);
        EXPECT_EQ(StatusBar::reading(c.metric, s), c.expected) << c.name;
    }
}

// 95 °C prints as 95 × 9 / 5 + 32 = 203°F and is still strained, so the limit is compared in
// Celsius. With bits on, 1,000,000 bytes a second prints as 8.0M.
TEST(StatusReading, UnitSettingsChangeTheTextNotTheThreshold) {
    Snapshot s;
    s.sensors.cpu = 95;
    s.network.outRate = 1'000'000;
    Fmt::fahrenheit = true;
    Fmt::bits = true;
    const Reading heat = StatusBar::reading(Metric::heat, s);
    const Reading net = StatusBar::reading(Metric::network, s);
    // Both readings are taken before the flags go back, and the flags go back before anything is
    // checked, so later tests see the usual units.
    Fmt::fahrenheit = false;
    Fmt::bits = false;
    EXPECT_EQ(heat, (Reading{"HEAT", {"203°F"}, true}));
    EXPECT_EQ(net.lines.front(), "\u2191 8.0M");
}

// The tooltip names the metric and says what the picture shows, rates with their unit, and in words
// what the computer lacks, as the window and the panel say it.
TEST(StatusReading, TooltipSaysThePictureInWords) {
    Snapshot s;
    s.cpu.total = 0.42;
    s.gpu.present = true;
    s.gpu.utilization = 0.07;
    s.network.outRate = 1'200'000;
    s.network.inRate = 300'000;
    s.disk.readRate = 95'000;
    s.disk.writeRate = 1'900'000;
    s.battery.present = true;
    s.battery.percent = 81;
    s.sensors.cpu = 61;
    Snapshot bare = s;
    // The utilization and percentage copied from s stay in place, so the word None has to come
    // from the present flag and not from a zero value.
    bare.gpu.present = false;
    bare.battery.present = false;
    bare.sensors = {};
    Snapshot batteryWarm = bare;
    // A battery temperature is a sensor but gives no heat reading, so the tooltip must tell this
    // case apart from having no sensors at all.
    batteryWarm.sensors.battery = 32;
    const struct {
        const char* name;
        Metric metric;
        // A reference, so the three Snapshots above must outlive the table.
        const Snapshot& sample;
        const char* tip;
    } cases[] = {
        {"cpu", Metric::cpu, s, "CPU: 42%"},
        {"network", Metric::network, s, "Network: \u2191 1.2 MB/s \u2193 300 KB/s"},
        {"disk", Metric::disk, s, "Disk: R 95 KB/s W 1.9 MB/s"},
        {"gpu", Metric::gpu, s, "GPU: 7%"},
        {"battery", Metric::battery, s, "Battery: 81%"},
        {"heat", Metric::heat, s, "Heat: 61°"},
        {"no gpu", Metric::gpu, bare, "GPU: None"},
        {"no battery", Metric::battery, bare, "Battery: None"},
        {"no temperature", Metric::heat, bare, "Heat: No sensors"},
        {"only the battery's", Metric::heat, batteryWarm, "Heat: No CPU sensor"},
    };
    for (const auto& c : cases) EXPECT_EQ(StatusBar::tooltip(c.metric, c.sample), QString::fromUtf8(c.tip)) << c.name;
    // The same rates times eight: 1.2 MB/s becomes 9.6 Mb/s, and 300 KB/s becomes 2.4 Mb/s, moving
    // up a unit.
    Fmt::bits = true;
    EXPECT_EQ(StatusBar::tooltip(Metric::network, s), QString::fromUtf8("Network: \u2191 9.6 Mb/s \u2193 2.4 Mb/s"));
    Fmt::bits = false;
}

// The key must differ when the picture would and stay equal when it would not; a missed difference
// would leave an outdated picture, a needless one would cost a redraw.
TEST(StatusReading, RedrawKeyChangesOnlyWithThePicture) {
    const Reading calm{"CPU", {"42%"}, false};
    const std::vector<double> many = [] {
        std::vector<double> v(15, 0.3);
        v.front() = 0.9;  // the 15th newest: not shown
        return v;
    }();
    const std::vector<double> manyOther(15, 0.3);
    // Series run from oldest to newest, so this drops the leading 0.9 and leaves fourteen equal
    // levels. Changing the first of them below then alters a level that is shown.
    const std::vector<double> fourteen(many.end() - 14, many.end());
    std::vector<double> fourteenOther = fourteen;
    fourteenOther.front() = 0.9;
    struct Pair {
        const char* name;
        MenuMode modeA, modeB;
        bool darkA, darkB;
        Reading a, b;
        std::vector<double> seriesA, seriesB;
        bool redraw;
    };
    // Levels count by the 1/40 step they fall in, without rounding to the nearest: 0.51 and 0.52
    // are 20.4 and 20.8 steps and share one, while 0.49 is 19.6 and lies in the step below. The
    // line boundaries row holds the same letters split differently, so a key that merely joined
    // the lines would fail it.
    const std::vector<Pair> pairs = {
        {"levels in one 1/40 step", MenuMode::graph, MenuMode::graph, true, true, calm, calm, {0.51}, {0.52}, false},
        {"levels across a step", MenuMode::graph, MenuMode::graph, true, true, calm, calm, {0.49}, {0.51}, true},
        {"the number ignores the graph", MenuMode::value, MenuMode::value, true, true, calm, calm, {0.1}, {0.9}, false},
        {"both modes follow the graph", MenuMode::both, MenuMode::both, true, true, calm, calm, {0.1}, {0.9}, true},
        {"mode", MenuMode::value, MenuMode::both, true, true, calm, calm, {}, {}, true},
        {"panel appearance", MenuMode::value, MenuMode::value, true, false, calm, calm, {}, {}, true},
        {"text", MenuMode::value, MenuMode::value, true, true, calm, {"CPU", {"43%"}, false}, {}, {}, true},
        {"strained", MenuMode::value, MenuMode::value, true, true, calm, {"CPU", {"42%"}, true}, {}, {}, true},
        {"label", MenuMode::value, MenuMode::value, true, true, {"BAT", {"9%"}, false}, {"CHG", {"9%"}, false}, {}, {}, true},
        {"line boundaries", MenuMode::value, MenuMode::value, true, true, {"NET", {"ab", "c"}, false},
         {"NET", {"a", "bc"}, false}, {}, {}, true},
        {"15 levels: the oldest is not shown", MenuMode::graph, MenuMode::graph, true, true, calm, calm, many,
         manyOther, false},
        {"14 levels: all are shown", MenuMode::graph, MenuMode::graph, true, true, calm, calm, fourteen,
         fourteenOther, true},
    };
    for (const Pair& c : pairs) {
        const bool differs = StatusBar::redrawKey(c.modeA, c.darkA, c.a, c.seriesA) !=
                             StatusBar::redrawKey(c.modeB, c.darkB, c.b, c.seriesB);
        EXPECT_EQ(differs, c.redraw) << c.name;
    }
}

}  // namespace
}  // namespace vt::ui

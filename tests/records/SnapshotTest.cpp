/*
 * Fills machine snapshots by hand and checks what is computed from them: a level per metric as a
 * fraction, a value in the metric's own unit, and one overall mood. The raw readings are plain
 * fields, and the results are worked out from whatever those fields hold at the call, so a test
 * can change one reading and ask again. The later tests cover the smaller records in the same way,
 * mainly at empty lists, equal bounds and unknown names.
 */
#include "records/Snapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vt {

TEST(Snapshot, EmptyIsCalmAndZeroEverywhere) {
    Snapshot s;
    for (Metric m : allMetrics) {
        // Memory is the delicate one: its total is 0 here, and 0 / 0 would give NaN instead of 0.
        EXPECT_EQ(s.level(m), 0) << toString(m);
        EXPECT_EQ(s.value(m), 0) << toString(m);
    }
    EXPECT_EQ(s.mood(), Snapshot::Mood::calm);
}

TEST(Snapshot, LevelsCapOnlyDiskNetworkAndHeat) {
    Snapshot s;
    s.cpu.total = 1.3;
    s.disk.readRate = 600'000'000;
    s.disk.writeRate = 400'000'000;
    s.network.inRate = 20'000'000;
    s.network.outRate = 5'000'000;
    s.sensors.cpu = 210;
    s.battery.percent = 55;
    s.memory.total = 100;
    s.memory.app = 30;
    s.memory.wired = 10;
    s.memory.compressed = 10;
    // Load above 1 passes through uncapped, and the value is the same figure times 100.
    EXPECT_EQ(s.level(Metric::cpu), 1.3);
    EXPECT_EQ(s.level(Metric::disk), 1);
    // In and out are added before scaling: 25,000,000 together is half of full.
    EXPECT_EQ(s.level(Metric::network), 0.5);
    EXPECT_EQ(s.level(Metric::heat), 1);
    EXPECT_EQ(s.level(Metric::battery), 0.55);
    // App, wired and compressed make up the used part: (30 + 10 + 10) / 100.
    EXPECT_EQ(s.level(Metric::memory), 0.5);
    EXPECT_EQ(s.value(Metric::cpu), 130);
    EXPECT_EQ(s.value(Metric::memory), 50);
    EXPECT_EQ(s.value(Metric::disk), 1e9);
    EXPECT_EQ(s.value(Metric::network), 25e6);
    EXPECT_EQ(s.value(Metric::heat), 210);
    // One NaN rate makes the whole sum NaN, and every ordering test against NaN is false, so the
    // cap must be written so that a failed comparison yields 1.
    s.disk.readRate = NAN;
    EXPECT_EQ(s.level(Metric::disk), 1) << "a quotient that is not a number counts as full";
}

TEST(Snapshot, MoodRulesAreStrictAndOrdered) {
    struct Case {
        double cpu;
        Pressure pressure;
        std::optional<double> cpuMax;
        Snapshot::Mood mood;
    };
    // A bound itself still belongs to the milder mood: 0.9 is busy and 0.9001 strained, 88 degrees
    // is calm and 88.5 busy. The worst single reading decides, so critical pressure strains a
    // machine at 10% CPU, and a missing temperature raises nothing.
    const Case cases[] = {
        {0.9, Pressure::normal, {}, Snapshot::Mood::busy},
        {0.9001, Pressure::normal, {}, Snapshot::Mood::strained},
        {0.6, Pressure::normal, {}, Snapshot::Mood::calm},
        {0.1, Pressure::warning, 50, Snapshot::Mood::busy},
        {0.1, Pressure::critical, {}, Snapshot::Mood::strained},
        {0.0, Pressure::normal, 88, Snapshot::Mood::calm},
        {0.0, Pressure::normal, 88.5, Snapshot::Mood::busy},
        {0.0, Pressure::normal, 99, Snapshot::Mood::strained},
    };
    for (const auto& c : cases) {
        Snapshot s;
        s.cpu.total = c.cpu;
        s.memory.pressure = c.pressure;
        s.sensors.cpuMax = c.cpuMax;
        EXPECT_EQ(s.mood(), c.mood) << c.cpu << " " << rawValue(c.pressure);
    }
    EXPECT_EQ(label(Snapshot::Mood::strained), "Under strain");
}

TEST(Snapshot, HottestIgnoresSsdAndBattery) {
    SensorStat s;
    s.ssd = 70;
    s.battery = 45;
    // Two readings are present, yet neither counts, so the answer is "none" and not 70.
    EXPECT_EQ(s.hottest(), std::nullopt);
    s.cpu = 60;
    s.cpuMax = 99;
    EXPECT_EQ(s.hottest(), 99);
}

TEST(Records, MainVolumeRule) {
    DiskStat d;
    EXPECT_EQ(d.mainFree(), 0u);
    EXPECT_EQ(d.mainTotal(), 0u);
    d.volumes = {{"A", "/a", 10, 1, false}, {"B", "/", 20, 2, true}};
    EXPECT_EQ(d.mainFree(), 2u);
    EXPECT_EQ(d.mainTotal(), 20u);
    // Without a main volume the first in the list stands in, so A's 1 free is expected and not C's
    // larger 3.
    d.volumes = {{"A", "/a", 10, 1, false}, {"C", "/c", 30, 3, false}};
    EXPECT_EQ(d.mainFree(), 1u);
}

TEST(Records, SmallComputedMembers) {
    AppUsage a;
    EXPECT_EQ(a.helperCount(), 0);
    a.pids = {1};
    // One pid is the app itself and the rest are helpers; an empty list must give 0, not -1.
    EXPECT_EQ(a.helperCount(), 0);
    a.pids = {1, 2, 3, 4};
    EXPECT_EQ(a.helperCount(), 3);

    // The speed's place between minimum and maximum, held to 0..1: (3000 - 1000) / 4000 is 0.5,
    // while 500 would fall below 0 and 6000 reach 1.25. Equal bounds give 0 instead of a division
    // by zero.
    EXPECT_EQ(Fan({500, 1000, 5000}).fraction(), 0);
    EXPECT_EQ(Fan({6000, 1000, 5000}).fraction(), 1);
    EXPECT_EQ(Fan({3000, 1000, 5000}).fraction(), 0.5);
    EXPECT_EQ(Fan({3000, 5000, 5000}).fraction(), 0);

    CPUStat x, y;
    x.total = y.total = 0.5;
    x.cores = y.cores = {0.5, 0.5};
    // Only x gets a load, so equality has to leave that field out.
    x.load = {1, 2, 3};
    EXPECT_EQ(x, y);
}

TEST(Records, RawValues) {
    EXPECT_EQ(pressureFromRaw(1), Pressure::normal);
    EXPECT_EQ(pressureFromRaw(2), Pressure::warning);
    EXPECT_EQ(pressureFromRaw(4), Pressure::critical);
    // 3 lies between two accepted values, so a plain range check would let it through.
    for (int bad : {0, 3, 5, 8}) EXPECT_EQ(pressureFromRaw(bad), std::nullopt);
    EXPECT_EQ(label(Pressure::warning), "elevated");
    EXPECT_EQ(metricFromString("CPU"), std::nullopt);
    EXPECT_EQ(metricFromString("temp"), std::nullopt);
    EXPECT_EQ(metricFromString("heat"), Metric::heat);
    EXPECT_EQ(leanFromString("network"), Lean::network);
    std::string order;
    for (Metric m : allMetrics) order += std::string(toString(m)) + ",";
    EXPECT_EQ(order, "cpu,memory,gpu,disk,network,battery,heat,");
}

TEST(Records, ShortFolderOnlyOnAPathBoundary) {
    EXPECT_EQ(shortFolder("/home/bob", "/home/bob"), "~");
    EXPECT_EQ(shortFolder("/home/bob/src/x", "/home/bob"), "~/src/x");
    // The home is a prefix of this text but ends in the middle of a name, so nothing is shortened.
    EXPECT_EQ(shortFolder("/home/bobby", "/home/bob"), "/home/bobby");
    EXPECT_EQ(shortFolder("/srv/x", "/home/bob"), "/srv/x");
    EXPECT_EQ(shortFolder("/home/bob/x", "/home/bob/"), "~/x");
    EXPECT_EQ(AgentSession{}.shortFolder(), "");
}

}  // namespace vt

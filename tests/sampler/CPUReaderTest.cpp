/*
 * Checks processor use worked out from /proc/stat, along with load averages and the count of
 * performance and efficiency cores. Use is the difference between two reads by the same CPUReader,
 * so the tests write a stat file, read once to prime, rewrite the file and read again. The reader
 * carries its counters from call to call, and several tests pin down when they are kept and when
 * they are dropped. Core types come from sysfs and need no second read.
 */
#include "sampler/linux/CPUReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/Files.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

// A machine whose /proc/stat the test rewrites between reads.
struct StatMachine {
    test::TempDir dir;
    StatMachine() { dir.write("proc/loadavg", "1.50 0.75 0.25 2/100 1234\n"); }
    // The summary line stays at zero, so any use reported must come from the lines of the single
    // processors. The intr and ctxt lines must be passed over.
    void stat(const std::string& cpuLines) { dir.write("proc/stat", "cpu  0 0 0 0 0 0 0 0 0 0\n" + cpuLines + "intr 1 2 3\nctxt 5\n"); }
    SysRoot root() const { return SysRoot::at(dir.path()); }
};

TEST(CPUReader, FirstReadPrimesWithCountsAndLoad) {
    StatMachine m;
    m.stat("cpu0 100 0 50 1000 0 0 0 0 0 0\ncpu1 100 0 50 1000 0 0 0 0 0 0\n");
    CPUReader reader(m.root());
    CPUStat s = reader.read();
    EXPECT_EQ(s.total, 0);
    EXPECT_EQ(s.user, 0);
    EXPECT_EQ(s.system, 0);
    // With no earlier counters there is no difference to take, so the core list is empty rather
    // than full of zeros. The load averages need no earlier read and are there at once.
    EXPECT_TRUE(s.cores.empty());
    EXPECT_EQ(s.load, (std::array<double, 3>{1.5, 0.75, 0.25}));
}

TEST(CPUReader, DeltasBetweenReads) {
    struct Case {
        const char* name;
        std::string before, after;
        double total, user, system;
        std::vector<double> cores;
    };
    // The counters are user, nice, system, idle, iowait, irq, softirq, steal, guest and
    // guest_nice, in ticks since boot.
    const std::string two = "cpu0 100 10 50 1000 5 1 2 3 0 0\ncpu1 100 10 50 1000 5 1 2 3 0 0\n";
    // In the first case cpu0 gains 100 user, 50 nice, 50 system and 800 idle ticks, so 200 of 1000
    // are busy: 0.2. The total divides summed ticks and does not average the cores: in the last
    // case 40 busy ticks of cpu0 stand against 100 ticks on each processor, giving 40 of 200. With
    // guest time added again, the guest case would give 200 of 300 instead of 100 of 200.
    const Case cases[] = {
        {"nice counts as user; a still processor reports 0", two,
         "cpu0 200 60 100 1800 5 1 2 3 0 0\ncpu1 100 10 50 1000 5 1 2 3 0 0\n", 0.2, 0.15, 0.05, {0.2, 0}},
        {"irq, softirq and steal are system time; iowait is idle", two,
         "cpu0 100 10 50 1000 405 11 22 33 0 0\ncpu1 100 10 50 1000 5 1 2 3 0 0\n", 60.0 / 460, 0, 60.0 / 460,
         {60.0 / 460, 0}},
        {"nothing moved", two, two, 0, 0, 0, {0, 0}},
        {"a counter that went backwards adds nothing", two,
         "cpu0 50 10 150 1100 5 1 2 3 0 0\ncpu1 100 10 50 1000 5 1 2 3 0 0\n", 0.5, 0, 0.5, {0.5, 0}},
        {"guest time is already in user and not added again", two,
         "cpu0 200 10 50 1100 5 1 2 3 100 0\ncpu1 100 10 50 1000 5 1 2 3 0 0\n", 0.5, 0.5, 0, {0.5, 0}},
        {"a kernel with four fields", "cpu0 10 0 10 100\ncpu1 10 0 10 100\n",
         "cpu0 30 10 20 160\ncpu1 10 0 10 200\n", 40.0 / 200, 30.0 / 200, 10.0 / 200, {0.4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatMachine m;
        m.stat(c.before);
        CPUReader reader(m.root());
        // This result is dropped on purpose; the call only stores the counters that the next read
        // is compared with.
        reader.read();
        m.stat(c.after);
        CPUStat s = reader.read();
        EXPECT_NEAR(s.total, c.total, 1e-12);
        EXPECT_NEAR(s.user, c.user, 1e-12);
        EXPECT_NEAR(s.system, c.system, 1e-12);
        EXPECT_NEAR(s.total, s.user + s.system, 1e-12);
        ASSERT_EQ(s.cores.size(), c.cores.size());
        for (size_t i = 0; i < c.cores.size(); ++i) EXPECT_NEAR(s.cores[i], c.cores[i], 1e-12) << i;
    }
}

TEST(CPUReader, AChangeInTheProcessorSetPrimesAgain) {
    StatMachine m;
    m.stat("cpu0 100 0 0 100\ncpu1 100 0 0 100\n");
    CPUReader reader(m.root());
    reader.read();
    // Same count, different processors: cpu1 went offline and cpu2 came online.
    m.stat("cpu0 200 0 0 100\ncpu2 100 0 0 100\n");
    // Comparing by position would set cpu2 against the old counters of cpu1, so the identity of
    // the processors has to match, not just their number.
    EXPECT_TRUE(reader.read().cores.empty());
    m.stat("cpu0 300 0 0 100\ncpu2 100 0 0 200\n");
    CPUStat s = reader.read();
    // cpu0 gained 100 busy ticks and cpu2 gained 100 idle ones, so the cores read 1 and 0 and the
    // total is 100 of 200.
    EXPECT_EQ(s.cores, (std::vector<double>{1, 0}));
    EXPECT_EQ(s.total, 0.5);
    // One processor fewer: primes again.
    m.stat("cpu0 400 0 0 100\n");
    EXPECT_TRUE(reader.read().cores.empty());
}

TEST(CPUReader, UnreadableStatGivesZerosAndKeepsThePreviousCounters) {
    StatMachine m;
    m.stat("cpu0 100 0 0 100\n");
    CPUReader reader(m.root());
    reader.read();
    std::filesystem::remove(m.dir / "proc/stat");
    CPUStat gone = reader.read();
    EXPECT_TRUE(gone.cores.empty());
    // The load is zero as well, although proc/loadavg is still in place.
    EXPECT_EQ(gone.load, (std::array<double, 3>{0, 0, 0}));
    m.stat("cpu0 150 0 0 150\n");
    // Measured across the failed read, 50 busy and 50 idle ticks give 0.5. Had the failure cleared
    // the counters, this read would only prime and give 0.
    EXPECT_EQ(reader.read().total, 0.5);
}

TEST(CPUReader, CoreTypesOfEachMachine) {
    struct Case {
        const char* machine;
        int cores, performance, efficiency;
        std::array<double, 3> load;
    };
    const Case cases[] = {
        {"vm-8core", 8, 0, 0, {0.94, 0.46, 0.20}},
        {"laptop-zram", 8, 0, 0, {2.31, 1.87, 1.42}},
        {"hybrid-i7", 16, 8, 8, {0.52, 0.61, 0.58}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        test::TempDir dir;
        // The test works on a copy because it overwrites proc/stat further down.
        std::filesystem::copy(test::fixture(std::string("linux/") + c.machine), dir.path(),
                              std::filesystem::copy_options::recursive);
        CPUReader reader(SysRoot::at(dir.path()));
        CPUStat first = reader.read();
        EXPECT_EQ(first.performanceCores, c.performance);
        EXPECT_EQ(first.efficiencyCores, c.efficiency);
        EXPECT_EQ(first.load, c.load);
        // Every processor of the fixture gets 30 more busy ticks and 70 more idle ticks.
        std::string next;
        const std::string stat = readFile(dir / "proc/stat").value_or("");
        for (std::string_view line : split(stat, '\n')) {
            // The fourth character tells a processor's line, such as cpu0, from the summary line,
            // where a space follows the name.
            if (startsWith(line, "cpu") && line[3] != ' ') {
                auto f = split(line, ' ');
                // Field 1 is user and field 4 is idle. The later counters are left out of the new
                // line, and their absence must add nothing for 30 of 100 ticks to come out as 0.3.
                next += std::string(f[0]) + " " + std::to_string(*parseUint(f[1]) + 30) + " " + std::string(f[2]) + " " +
                        std::string(f[3]) + " " + std::to_string(*parseUint(f[4]) + 70) + "\n";
            }
        }
        dir.write("proc/stat", next);
        CPUStat s = reader.read();
        ASSERT_EQ(static_cast<int>(s.cores.size()), c.cores);
        for (double core : s.cores) EXPECT_NEAR(core, 0.3, 1e-12);
        EXPECT_NEAR(s.total, 0.3, 1e-12);
    }
}

TEST(CPUReader, CoreTypesFromCapacities) {
    test::TempDir dir;
    // An Arm phone-class part: four small, three big and one prime core.
    const int capacities[] = {446, 446, 446, 446, 871, 871, 871, 1024};
    for (int i = 0; i < 8; ++i)
        dir.write("sys/devices/system/cpu/cpu" + std::to_string(i) + "/cpu_capacity", std::to_string(capacities[i]) + "\n");
    // This makes a folder whose name begins with cpu but which is no processor, so it must not be
    // counted.
    dir.write("sys/devices/system/cpu/cpufreq/ignored", "");
    CPUReader reader(SysRoot::at(dir.path()));
    // The three cores at 871 and the one at 1024 together count as performance cores, and the four
    // at 446 as efficiency cores. No read comes first, so the counts are available without one.
    EXPECT_EQ(reader.performanceCores(), 4);
    EXPECT_EQ(reader.efficiencyCores(), 4);

    // A cpu_core list without its cpu_atom partner is a uniform machine.
    test::TempDir plain;
    plain.write("sys/devices/cpu_core/cpus", "0-7\n");
    CPUReader uniform(SysRoot::at(plain.path()));
    EXPECT_EQ(uniform.performanceCores(), 0);
    EXPECT_EQ(uniform.efficiencyCores(), 0);
}

TEST(CPUReader, CountsCPULists) {
    // The second list is 4 + 1 + 2 processors, and its newline does no harm. A reversed,
    // non-numeric or half-open range counts as 0.
    const std::pair<const char*, int> cases[] = {
        {"0-7", 8}, {"0-3,8,10-11\n", 7}, {"5", 1}, {"", 0}, {"3-1", 0}, {"a-b", 0}, {"0-", 0},
    };
    for (auto [list, count] : cases) EXPECT_EQ(countCPUList(list), count) << list;
}

TEST(CPUReader, ThisMachine) {
    CPUReader reader;
    reader.read();
    // The first read only primes and lists no cores, so the count can be compared with the
    // system's only now. So little time may pass between the two reads that just the range of the
    // total is checked.
    CPUStat s = reader.read();
    EXPECT_EQ(static_cast<long>(s.cores.size()), sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_GE(s.total, 0);
    EXPECT_LE(s.total, 1);
}

}  // namespace
}  // namespace vt

#include "sampler/linux/MemoryReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/Files.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

constexpr uint64_t kB = 1024;

TEST(MemoryReader, FixtureMachines) {
    struct Case {
        const char* machine;
        MemoryStat expected;
    };
    const Case cases[] = {
        // This VM: no swap, an idle zram device, PSI calm.
        {"vm-8core", {.total = 24682168 * kB, .app = (975332 + 12636) * kB,
                      .wired = (34760 + 3300 + 5160 + 2976) * kB, .compressed = 0,
                      .cached = (631704 - 12636 + 5608 + 82580) * kB,
                      .free = 22723076 * kB,
                      .swapUsed = 0, .swapTotal = 0, .pressure = Pressure::normal}},
        // A laptop swapping to zram under some pressure: the zram device's RAM counts as compressed.
        {"laptop-zram", {.total = 15729580 * kB, .app = (8604220 + 1012460) * kB,
                         .wired = (286760 + 31872 + 98340 + 9856) * kB, .compressed = 1048576000,
                         .cached = (4120880 - 1012460 + 210440 + 402180) * kB,
                         .free = 512340 * kB,
                         .swapUsed = (8388604 - 5243900) * kB, .swapTotal = 8388604 * kB,
                         .pressure = Pressure::warning}},
        // A hybrid-core desktop with zswap, reserved huge pages and no PSI: pressure from MemAvailable (8.9 %).
        {"hybrid-i7", {.total = 32503708 * kB, .app = (24123400 + 812300) * kB,
                       .wired = (511100 + 41232 + 201340 + 2048 + 21504 + 1048576) * kB, .compressed = 412345 * kB,
                       .cached = (3012340 - 812300 + 98120 + 512300) * kB,
                       .free = 402112 * kB,
                       .swapUsed = (8388604 - 7068204) * kB, .swapTotal = 8388604 * kB,
                       .pressure = Pressure::warning}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        MemoryStat m = MemoryReader::read(SysRoot::at(test::fixture(std::string("linux/") + c.machine)));
        EXPECT_EQ(m.total, c.expected.total);
        EXPECT_EQ(m.app, c.expected.app);
        EXPECT_EQ(m.wired, c.expected.wired);
        EXPECT_EQ(m.compressed, c.expected.compressed);
        EXPECT_EQ(m.cached, c.expected.cached);
        EXPECT_EQ(m.free, c.expected.free);
        EXPECT_EQ(m.swapUsed, c.expected.swapUsed);
        EXPECT_EQ(m.swapTotal, c.expected.swapTotal);
        EXPECT_EQ(m.pressure, c.expected.pressure);
        // Free is what holds nothing (MemFree), not what could be had (MemAvailable): no figure counts
        // the cache twice.
        EXPECT_LE(m.used() + m.cached + m.free, m.total);
    }
}

TEST(MemoryReader, FreeNeverTakesWhatUsedAndCachedHold) {
    // A MemFree line above what the other figures leave (counted at another moment) is held to it.
    test::TempDir dir;
    dir.write("proc/meminfo", "MemTotal: 1000 kB\nMemFree: 600 kB\nAnonPages: 500 kB\nCached: 100 kB\n");
    MemoryStat m = MemoryReader::read(SysRoot::at(dir.path()));
    EXPECT_EQ(m.free, 400 * kB);
    EXPECT_EQ(m.used() + m.cached + m.free, m.total);
}

TEST(MemoryReader, UsedBeyondTotalLeavesNothingFree) {
    test::TempDir dir;
    dir.write("proc/meminfo", "MemTotal: 1000 kB\nAnonPages: 900 kB\nShmem: 50 kB\nSUnreclaim: 100 kB\nCached: 10 kB\n");
    MemoryStat m = MemoryReader::read(SysRoot::at(dir.path()));
    EXPECT_EQ(m.used(), 1050 * kB);
    EXPECT_EQ(m.free, 0u);
    EXPECT_EQ(m.cached, 0u);  // Cached below Shmem does not wrap around
    EXPECT_EQ(m.pressure, Pressure::normal);  // no PSI and no MemAvailable: nothing says otherwise
}

TEST(MemoryReader, UnreadableMemInfoGivesOnlyTheTotal) {
    test::TempDir dir;
    dir.write("proc/pressure/memory", "some avg10=90.00 avg60=0 avg300=0 total=0\nfull avg10=90.00 avg60=0 avg300=0 total=0\n");
    MemoryStat m = MemoryReader::read(SysRoot::at(dir.path()));
    EXPECT_EQ(m.total, MemoryReader::total());
    EXPECT_EQ(m.used(), 0u);
    EXPECT_EQ(m.free, 0u);
    EXPECT_EQ(m.pressure, Pressure::normal);
}

TEST(MemoryReader, PressureLevels) {
    struct Stall {
        double some, full;
        Pressure expected;
    };
    for (Stall s : {Stall{0, 0, Pressure::normal}, Stall{9.99, 1.99, Pressure::normal}, Stall{10, 0, Pressure::warning},
                    Stall{3, 2, Pressure::warning}, Stall{40, 10, Pressure::critical}})
        EXPECT_EQ(MemoryReader::pressureFromStalls(s.some, s.full), s.expected) << s.some << " " << s.full;
    struct Available {
        uint64_t available, total;
        Pressure expected;
    };
    for (Available a : {Available{50, 100, Pressure::normal}, Available{10, 100, Pressure::normal},
                        Available{9, 100, Pressure::warning}, Available{4, 100, Pressure::critical},
                        Available{0, 0, Pressure::normal}})
        EXPECT_EQ(MemoryReader::pressureFromAvailable(a.available, a.total), a.expected) << a.available;

    // A malformed PSI file falls back to MemAvailable.
    test::TempDir dir;
    dir.write("proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 30 kB\n");
    dir.write("proc/pressure/memory", "garbage\n");
    EXPECT_EQ(MemoryReader::read(SysRoot::at(dir.path())).pressure, Pressure::critical);
}

TEST(MemoryReader, ThisMachine) {
    MemoryStat m = MemoryReader::read();
    auto line = readLine("/proc/meminfo");
    ASSERT_TRUE(line);
    EXPECT_EQ(m.total, *parseUint(line->substr(line->find(':') + 1)) * 1024);
    EXPECT_EQ(m.total, MemoryReader::total());
    EXPECT_GT(m.used(), 0u);
    EXPECT_LT(m.used(), m.total);
}

}  // namespace
}  // namespace vt

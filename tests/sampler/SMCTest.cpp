/*
 * Checks the fan list and system power that SMC reads from a machine's sys tree, with a FakeClock
 * where power needs elapsed time. Fan tests compare a single reading with an exact list. The power
 * test keeps one SMC through several calls, since each counter figure is measured from the reading
 * before it, so its steps must stay in order.
 */
#include "sampler/linux/SMC.h"

#include <gtest/gtest.h>

#include "sampler/MachineFixture.h"

namespace vt {

TEST(SMC, FansOfEachMachine) {
    FakeClock clock;
    EXPECT_EQ(SMC(test::machine("intel-laptop"), clock).fans(), (std::vector<SMC::Fan>{{2900, 0, 0}}));
    // The comparison covers order too, and a fan standing at 0 keeps its place in the list.
    std::vector<SMC::Fan> desktop{{1200, 0, 3300}, {820, 0, 0}, {1050, 300, 0}, {0, 0, 0}, {640, 0, 0}, {1500, 0, 0}};
    EXPECT_EQ(SMC(test::machine("amd-desktop"), clock).fans(), desktop);
    EXPECT_TRUE(SMC(test::machine("two-battery"), clock).fans().empty());
    EXPECT_TRUE(SMC(test::machine("vm"), clock).fans().empty());
}

TEST(SMC, EveryFanIsShownAndOddValuesAreTamed) {
    test::TempDir dir;
    dir.write("sys/class/hwmon/hwmon0/name", "dell_smm\n");
    for (int i = 1; i <= 9; ++i) dir.write("sys/class/hwmon/hwmon0/fan" + std::to_string(i) + "_input", std::to_string(i * 100) + "\n");
    dir.write("sys/class/hwmon/hwmon0/fan3_input", "-5\n");
    dir.write("sys/class/hwmon/hwmon0/fan4_input", "stuck\n");
    dir.write("sys/class/hwmon/hwmon0/fan5_max", "4000\n");
    // A chip on a sleeping GPU is left alone.
    dir.write("sys/class/hwmon/hwmon1/name", "amdgpu\n");
    dir.write("sys/class/hwmon/hwmon1/fan1_input", "700\n");
    dir.write("sys/class/hwmon/hwmon1/device/power/runtime_status", "suspended\n");
    SMC smc(SysRoot::at(dir.path()));
    auto fans = smc.fans();
    ASSERT_EQ(fans.size(), 8u) << "nine fans, one unreadable";
    EXPECT_EQ(fans[2].rpm, 0) << "a negative speed is 0";
    // Unreadable fan4 is dropped rather than listed as 0, so later fans move up one: index 3 is
    // fan5, index 7 is fan9.
    EXPECT_EQ(fans[3], (SMC::Fan{500, 0, 4000}));
    EXPECT_EQ(fans[7].rpm, 900);
}

TEST(SMC, SystemPowerFromPsysThenBattery) {
    test::MachineCopy m("intel-laptop");
    FakeClock clock;
    SMC smc(m.root(), clock);
    EXPECT_EQ(smc.systemPower(), std::nullopt) << "the first read of the counter only primes it";
    clock.advance(2);
    m.write("sys/class/powercap/intel-rapl:1/energy_uj", "430000000");
    // 15 W over 2 s is 30 J, so the counter rose by 30,000,000 µJ from 400,000,000.
    EXPECT_DOUBLE_EQ(smc.systemPower().value(), 15);

    // Wrapping at the counter's range.
    clock.advance(2);
    m.write("sys/class/powercap/intel-rapl:1/max_energy_range_uj", "440000000");
    m.write("sys/class/powercap/intel-rapl:1/energy_uj", "10000000");
    // 10,000,000 µJ up to the range plus 10,000,000 after it make 20 J in 2 s.
    EXPECT_DOUBLE_EQ(smc.systemPower().value(), 10);

    // Root-only counter (the usual case): what the battery delivers.
    m.remove("sys/class/powercap/intel-rapl:1/energy_uj");
    EXPECT_DOUBLE_EQ(smc.systemPower().value(), 9.5);
    m.write("sys/class/power_supply/AC/online", "1");
    EXPECT_EQ(smc.systemPower(), std::nullopt) << "on mains power without a platform counter";
}

TEST(SMC, NothingOnMachinesWithoutMeters) {
    FakeClock clock;
    for (const char* name : {"amd-desktop", "two-battery", "vm"}) {
        SMC smc(test::machine(name), clock);
        EXPECT_EQ(smc.systemPower(), std::nullopt) << name;
    }
    // The shared instance gets no fixture here, so the result depends on the machine running the
    // test.
    EXPECT_TRUE(SMC::shared().fans().empty()) << "this machine has no fans";
    EXPECT_EQ(SMC::shared().systemPower(), std::nullopt);
}

}  // namespace vt

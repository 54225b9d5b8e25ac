#include "sampler/linux/EnergyReader.h"

#include <gtest/gtest.h>

#include "sampler/MachineFixture.h"

namespace vt {

TEST(EnergyReader, AmdgpuMeterReadsAtOnce) {
    FakeClock clock;
    EnergyReader reader(test::machine("amd-desktop"), clock);
    EXPECT_DOUBLE_EQ(reader.gpuWatts().value(), 45);
    EXPECT_EQ(reader.packagePower(), std::nullopt) << "no RAPL readable and no battery";
}

TEST(EnergyReader, CountersNeedTwoReads) {
    test::MachineCopy m("intel-laptop");
    FakeClock clock;
    EnergyReader reader(m.root(), clock);
    EXPECT_EQ(reader.gpuWatts(), std::nullopt);
    EXPECT_EQ(reader.packagePower(), std::nullopt);
    clock.advance(2);
    m.write("sys/class/powercap/intel-rapl:0:1/energy_uj", "10000000");  // +3 J on the integrated GPU
    m.write("sys/class/powercap/intel-rapl:0/energy_uj", "120000000");   // +20 J on the package
    EXPECT_DOUBLE_EQ(reader.gpuWatts().value(), 1.5);
    EXPECT_DOUBLE_EQ(reader.packagePower().value(), 10);

    // An uptime that did not advance gives nothing and measures from here.
    m.write("sys/class/powercap/intel-rapl:0/energy_uj", "130000000");
    EXPECT_EQ(reader.packagePower(), std::nullopt);
    clock.advance(4);
    m.write("sys/class/powercap/intel-rapl:0/energy_uj", "150000000");
    EXPECT_DOUBLE_EQ(reader.packagePower().value(), 5);

    // RAPL readable by root only: the battery's discharge power stands in.
    m.remove("sys/class/powercap/intel-rapl:0/energy_uj");
    EXPECT_DOUBLE_EQ(reader.packagePower().value(), 9.5);
}

TEST(EnergyReader, DiscreteIntelEnergyCounter) {
    test::TempDir dir;
    dir.write("sys/class/hwmon/hwmon3/name", "i915\n");
    dir.write("sys/class/hwmon/hwmon3/energy1_input", "1000000\n");
    dir.write("sys/class/hwmon/hwmon4/name", "amdgpu\n");
    dir.write("sys/class/hwmon/hwmon4/power1_input", "30000000\n");
    dir.write("sys/class/hwmon/hwmon4/device/power/runtime_status", "suspended\n");
    FakeClock clock;
    EnergyReader reader(SysRoot::at(dir.path()), clock);
    EXPECT_EQ(reader.gpuWatts(), std::nullopt) << "the sleeping card is not asked";
    clock.advance(0.5);
    dir.write("sys/class/hwmon/hwmon3/energy1_input", "11000000\n");
    EXPECT_DOUBLE_EQ(reader.gpuWatts().value(), 20);
}

TEST(EnergyReader, MachinesWithoutMeters) {
    // The two-battery laptop has neither a GPU meter nor readable RAPL, and runs on mains power.
    for (const char* name : {"two-battery", "vm"}) {
        FakeClock clock;
        EnergyReader fixture(test::machine(name), clock);
        EXPECT_EQ(fixture.gpuWatts(), std::nullopt) << name;
        EXPECT_EQ(fixture.packagePower(), std::nullopt) << name;
    }
    EnergyReader reader;
    EXPECT_EQ(reader.gpuWatts(), std::nullopt);
    EXPECT_EQ(reader.packagePower(), std::nullopt);
}

}  // namespace vt

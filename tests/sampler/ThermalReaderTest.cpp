/*
 * Runs the temperature reader on recorded machines and on small sysfs trees written into a
 * temporary folder, with a fake clock in place of real waiting. A reader finds sensors below its
 * root, sorts them into CPU, GPU, SSD and battery by chip or zone name, and gives one SensorStat
 * per read. A reader keeps its sensor list between reads, so the order of writing files, reading
 * and advancing the clock matters.
 */
#include "sampler/linux/ThermalReader.h"

#include <gtest/gtest.h>

#include "sampler/MachineFixture.h"

namespace vt {

TEST(ThermalReader, SensorsOfEachMachine) {
    struct Case {
        const char* machine;
        // An empty value means the machine has no such sensor, which is different from a reading
        // of 0.
        std::optional<double> cpu, cpuMax, gpu, ssd, battery;
    };
    const Case cases[] = {
        {"intel-laptop", 60, 62, {}, 48.85, {}},      // the package sensor is no second source beside coretemp
        {"amd-desktop", 68.875, 71.5, 60, 38.85, {}},  // the board's own sensors are no group
        {"two-battery", 55, 55, {}, {}, 30.1},         // the CPU from the thermal zone, lacking a chip
        {"vm", {}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        // A new clock and reader for each machine, so no sensor list carries over from the one
        // before.
        FakeClock clock;
        ThermalReader reader(test::machine(c.machine), clock);
        std::vector<Fan> fans{{1000, 0, 2000}};
        SensorStat s = reader.read(fans);
        EXPECT_EQ(s.cpu, c.cpu) << c.machine;
        EXPECT_EQ(s.cpuMax, c.cpuMax) << c.machine;
        EXPECT_EQ(s.gpu, c.gpu) << c.machine;
        EXPECT_EQ(s.ssd, c.ssd) << c.machine;
        EXPECT_EQ(s.battery, c.battery) << c.machine;
        EXPECT_EQ(s.fans, fans) << "the fans pass through";
    }
}

// The kernel gives millidegrees: -20000 is -20 °C and 150000 is 150 °C, both refused, while 149900
// is kept as 149.9. An empty file gives no reading.
TEST(ThermalReader, ReadingsOutsideTheRangeAreIgnored) {
    test::TempDir dir;
    dir.write("sys/class/hwmon/hwmon0/name", "coretemp\n");
    dir.write("sys/class/hwmon/hwmon0/temp1_input", "-20000\n");
    dir.write("sys/class/hwmon/hwmon0/temp2_input", "150000\n");
    dir.write("sys/class/hwmon/hwmon0/temp3_input", "149900\n");
    dir.write("sys/class/hwmon/hwmon0/temp4_input", "\n");
    // Two sockets: the same labels on two chips keep the larger reading.
    dir.write("sys/class/hwmon/hwmon1/name", "coretemp\n");
    // The same chip and sensor name as above with 40 °C, so 149.9 has to win whichever chip is
    // read last.
    dir.write("sys/class/hwmon/hwmon1/temp3_input", "40000\n");
    // A sleeping GPU is not woken for its temperature.
    dir.write("sys/class/hwmon/hwmon2/name", "amdgpu\n");
    dir.write("sys/class/hwmon/hwmon2/temp1_input", "45000\n");
    dir.write("sys/class/hwmon/hwmon2/device/power/runtime_status", "suspended\n");
    FakeClock clock;
    ThermalReader reader(SysRoot::at(dir.path()), clock);
    // Comparing the whole map also proves that the refused readings and the suspended GPU left no
    // entry behind.
    EXPECT_EQ(reader.readAll(), (std::map<std::string, double>{{"coretemp temp3", 149.9}}));
    SensorStat s = reader.read({});
    EXPECT_EQ(s.cpu, 149.9);
    EXPECT_EQ(s.gpu, std::nullopt);
}

// Tctl reads 77 °C here and Tdie 50 °C. Tctl has to be left out of the maximum as well, or cpuMax
// would be 77.
TEST(ThermalReader, OffsetTctlGivesWayToTdie) {
    test::TempDir dir;
    dir.write("sys/class/hwmon/hwmon0/name", "k10temp\n");
    dir.write("sys/class/hwmon/hwmon0/temp1_label", "Tctl\n");
    dir.write("sys/class/hwmon/hwmon0/temp1_input", "77000\n");
    dir.write("sys/class/hwmon/hwmon0/temp2_label", "Tdie\n");
    dir.write("sys/class/hwmon/hwmon0/temp2_input", "50000\n");
    FakeClock clock;
    ThermalReader reader(SysRoot::at(dir.path()), clock);
    SensorStat s = reader.read({});
    EXPECT_EQ(s.cpu, 50);
    EXPECT_EQ(s.cpuMax, 50);
}

TEST(ThermalReader, LateDriversAppearAfterAMinute) {
    test::TempDir dir;
    FakeClock clock;
    ThermalReader reader(SysRoot::at(dir.path()), clock);
    // This first read finds an empty tree, and the minute until the next search counts from here.
    EXPECT_FALSE(reader.read({}).cpu);
    EXPECT_FALSE(reader.available());
    dir.write("sys/class/hwmon/hwmon0/name", "k10temp\n");
    dir.write("sys/class/hwmon/hwmon0/temp1_input", "50000\n");
    clock.advance(30);
    EXPECT_FALSE(reader.read({}).cpu) << "the sensor list is not rebuilt on every read";
    // 30 and 31 seconds make 61, just past the minute.
    clock.advance(31);
    EXPECT_EQ(reader.read({}).cpu, 50);
    EXPECT_TRUE(reader.available());
}

TEST(ThermalReader, Groups) {
    EXPECT_EQ(ThermalReader::chipGroup("zenpower"), ThermalReader::Group::cpu);
    EXPECT_EQ(ThermalReader::chipGroup("cpu_thermal"), ThermalReader::Group::cpu);
    EXPECT_EQ(ThermalReader::chipGroup("nouveau"), ThermalReader::Group::gpu);
    EXPECT_EQ(ThermalReader::chipGroup("drivetemp"), ThermalReader::Group::ssd);
    EXPECT_EQ(ThermalReader::chipGroup("BAT0"), ThermalReader::Group::battery);
    EXPECT_EQ(ThermalReader::chipGroup("acpitz"), std::nullopt);
    EXPECT_EQ(ThermalReader::chipGroup("nct6798"), std::nullopt);
    // Zones are spelled with a hyphen and hwmon chips with an underscore, as hwmon allows no
    // hyphen in a name, so each function is asked with its own spelling.
    EXPECT_EQ(ThermalReader::zoneGroup("cpu-thermal"), ThermalReader::Group::cpu);
    EXPECT_EQ(ThermalReader::zoneGroup("gpu-thermal"), ThermalReader::Group::gpu);
    EXPECT_EQ(ThermalReader::zoneGroup("acpitz"), std::nullopt);
}

TEST(ThermalReader, ThisMachineHasNoSensors) {
    ThermalReader reader;
    // Compares all of SensorStat with an empty one, so it holds only where the reader finds no
    // sensor.
    EXPECT_EQ(reader.read({}), SensorStat{});
}

}  // namespace vt

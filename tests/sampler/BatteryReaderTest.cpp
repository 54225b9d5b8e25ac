/*
 * Checks the battery figures worked out from the power_supply folders, both on machine fixtures
 * and on small trees written for one case. Two entry points are held against the same trees: read,
 * which fills a whole BatteryStat, and dischargeWatts, which gives a figure only while a pack
 * discharges without external power. The kernel's files count in millionths, such as microwatts,
 * while the expected values are in watts, percent and minutes.
 */
#include "sampler/linux/BatteryReader.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "sampler/MachineFixture.h"

namespace vt {

TEST(BatteryReader, IntelLaptopDischarging) {
    BatteryStat b = BatteryReader::read(std::nullopt, test::machine("intel-laptop"));
    EXPECT_TRUE(b.present);
    EXPECT_DOUBLE_EQ(b.percent, 76);
    EXPECT_FALSE(b.charging);
    EXPECT_FALSE(b.pluggedIn);
    // With the 50 Wh full charge used in the health check below, 76 % is 38 Wh, and 38 Wh at 9.5 W
    // lasts 4 hours.
    EXPECT_EQ(b.minutesLeft, 240);
    EXPECT_DOUBLE_EQ(b.watts.value(), 9.5);
    EXPECT_NEAR(b.health.value(), 50.0 / 57 * 100, 1e-9);
    EXPECT_EQ(b.cycles, 123);
    EXPECT_EQ(b.temperature, std::nullopt) << "no temperature of its own and none passed in";
    // The temperature passed in fills the gap only because this pack reports none.
    EXPECT_EQ(BatteryReader::read(31.5, test::machine("intel-laptop")).temperature, 31.5);
    EXPECT_DOUBLE_EQ(BatteryReader::dischargeWatts(test::machine("intel-laptop")).value(), 9.5);
}

TEST(BatteryReader, TwoBatteriesAreSummed) {
    BatteryStat b = BatteryReader::read(20.0, test::machine("two-battery"));
    EXPECT_TRUE(b.present);
    // The percentage comes from the summed energies, 60 of 68 Wh, and not from averaging the two
    // packs' percentages, which would be off when their sizes differ.
    EXPECT_NEAR(b.percent, 60.0 / 68 * 100, 1e-9);
    EXPECT_TRUE(b.charging);
    EXPECT_TRUE(b.pluggedIn);
    EXPECT_EQ(b.minutesLeft, 32) << "the 8 Wh still missing at 15 W";
    EXPECT_DOUBLE_EQ(b.watts.value(), 15);
    EXPECT_NEAR(b.health.value(), 68.0 / 72 * 100, 1e-9);
    EXPECT_EQ(b.cycles, 310);
    EXPECT_DOUBLE_EQ(b.temperature.value(), 30.1) << "the battery's own reading wins over the sensor's";
    EXPECT_EQ(BatteryReader::dischargeWatts(test::machine("two-battery")), std::nullopt) << "on mains power";
}

TEST(BatteryReader, NoMachineBatteryIsNotPresent) {
    // The desktop has only a wireless mouse (scope Device); the VM has no power supplies at all.
    for (const char* name : {"amd-desktop", "vm"}) {
        BatteryStat b = BatteryReader::read(40.0, test::machine(name));
        // Comparing with a default BatteryStat also shows that the 40 degrees passed in are not
        // kept when there is no battery.
        EXPECT_EQ(b, BatteryStat{}) << name;
        EXPECT_EQ(BatteryReader::dischargeWatts(test::machine(name)), std::nullopt) << name;
    }
}

TEST(BatteryReader, EdgeCases) {
    // An empty optional here means that the reader must leave the figure out, not that the case
    // ignores it.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // under BAT0
        double percent;
        std::optional<int> minutes;
        std::optional<double> watts, health;
    };
    // In the charge case 2 Ah at 1 A last 120 minutes, 1 A at 12 V is 12 W (the design voltage of
    // 11 V would give 11), and 4 of 5 Ah is 80 % health. The kernel's estimates are in seconds:
    // 5400 is 90 minutes, and 3932100 is exactly 65535 minutes, which must count as no estimate.
    const Case cases[] = {
        {"charge above full is clamped", {{"energy_now", "52000000"}, {"energy_full", "50000000"}}, 100, {}, {}, {}},
        {"firmware percentage above 100 is clamped", {{"capacity", "104"}}, 100, {}, {}, {}},
        {"negative firmware percentage is clamped", {{"capacity", "-3"}}, 0, {}, {}, {}},
        {"charge units with current and voltage",
         {{"status", "Discharging"}, {"charge_now", "2000000"}, {"charge_full", "4000000"}, {"charge_full_design", "5000000"},
          {"current_now", "1000000"}, {"voltage_now", "12000000"}, {"voltage_min_design", "11000000"}},
         50, 120, 12, 80},
        {"kernel's own estimate is preferred",
         {{"status", "Discharging"}, {"capacity", "40"}, {"power_now", "5000000"}, {"time_to_empty_now", "5400"}}, 40, 90, 5, {}},
        {"an estimate of 65535 minutes is none",
         {{"status", "Discharging"}, {"capacity", "40"}, {"time_to_empty_now", "3932100"}}, 40, {}, {}, {}},
        {"full capacity above design gives 100 % health",
         {{"energy_now", "1"}, {"energy_full", "60"}, {"energy_full_design", "50"}}, 100.0 / 60, {}, {}, 100},
        {"zero power gives no watts", {{"status", "Discharging"}, {"capacity", "50"}, {"power_now", "0"}}, 50, {}, {}, {}},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps the files of one from showing up in the next.
        test::TempDir dir;
        dir.write("sys/class/power_supply/BAT0/type", "Battery\n");
        for (const auto& [file, value] : c.files) dir.write("sys/class/power_supply/BAT0/" + file, value + "\n");
        BatteryStat b = BatteryReader::read(std::nullopt, SysRoot::at(dir.path()));
        EXPECT_TRUE(b.present) << c.what;
        EXPECT_NEAR(b.percent, c.percent, 1e-9) << c.what;
        EXPECT_EQ(b.minutesLeft, c.minutes) << c.what;
        EXPECT_EQ(b.watts.has_value(), c.watts.has_value()) << c.what;
        // EXPECT_EQ carries on after a mismatch, so both optionals are tested before either is
        // dereferenced.
        if (b.watts && c.watts) {
            EXPECT_NEAR(*b.watts, *c.watts, 1e-9) << c.what;
        }
        EXPECT_EQ(b.health.has_value(), c.health.has_value()) << c.what;
        if (b.health && c.health) {
            EXPECT_NEAR(*b.health, *c.health, 1e-9) << c.what;
        }
        // The per-tick drain reads fewer files, and must come to the same figure while discharging.
        auto drain = BatteryReader::dischargeWatts(SysRoot::at(dir.path()));
        // A case counts as discharging when one of its files holds that status. The zero power
        // case does, yet expects no drain because it has no watts.
        const bool discharging = std::any_of(c.files.begin(), c.files.end(), [](const auto& f) { return f.second == "Discharging"; });
        EXPECT_EQ(drain.has_value(), discharging && c.watts.has_value()) << c.what;
        if (drain && c.watts) {
            EXPECT_NEAR(*drain, *c.watts, 1e-9) << c.what;
        }
    }
}

TEST(BatteryReader, AbsentBatteryIsSkipped) {
    test::TempDir dir;
    dir.write("sys/class/power_supply/BAT1/type", "Battery\n");
    dir.write("sys/class/power_supply/BAT1/present", "0\n");
    dir.write("sys/class/power_supply/ucsi-source-psy-USBC000:001/type", "USB\n");
    dir.write("sys/class/power_supply/ucsi-source-psy-USBC000:001/online", "1\n");
    // BAT1 is of type Battery but says it is not present, and the online USB supply is no battery,
    // so nothing is left to report.
    EXPECT_FALSE(BatteryReader::read(std::nullopt, SysRoot::at(dir.path())).present);
    // While a supply shows external power, a pack that says it discharges gives no drain figure.
    dir.write("sys/class/power_supply/BAT2/type", "Battery\n");
    dir.write("sys/class/power_supply/BAT2/status", "Discharging\n");
    dir.write("sys/class/power_supply/BAT2/power_now", "7000000\n");
    EXPECT_EQ(BatteryReader::dischargeWatts(SysRoot::at(dir.path())), std::nullopt);
    // Only the supply's online flag changes here. The 7000000 microwatts of BAT2 then come through
    // as 7 W, and the absent BAT1 adds nothing.
    dir.write("sys/class/power_supply/ucsi-source-psy-USBC000:001/online", "0\n");
    EXPECT_DOUBLE_EQ(BatteryReader::dischargeWatts(SysRoot::at(dir.path())).value(), 7);
}

}  // namespace vt

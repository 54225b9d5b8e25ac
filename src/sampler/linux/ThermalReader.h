#pragma once
// Temperatures of the CPU, GPU, SSD and battery from the hardware-monitoring chips, grouped by the
// driver that registered each chip, with the kernel's thermal zones as the fallback for a group no chip
// covers. The sensor list is rebuilt about once a minute, so drivers that load late still show up.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/SysRoot.h"
#include "records/Stats.h"

namespace vt {

class ThermalReader {
public:
    enum class Group { cpu, gpu, ssd, battery };

    explicit ThermalReader(SysRoot root = SysRoot::real(), const Clock& clock = Clock::system());

    // True when the last scan found any sensor.
    bool available() const { return !sensors_.empty(); }
    // Current readings in °C by sensor name ("coretemp Core 0"); two sensors of one name keep the larger.
    std::map<std::string, double> readAll();
    SensorStat read(std::vector<Fan> fans);

    // Which group a chip (hwmon name) or thermal zone (type) belongs to; absent for none.
    static std::optional<Group> chipGroup(std::string_view chip);
    static std::optional<Group> zoneGroup(std::string_view type);

private:
    struct Sensor {
        std::string name;
        std::string input;   // the file holding millidegrees
        std::string device;  // the device to leave alone while it sleeps; empty for none
        Group group;
    };
    struct Reading {
        double celsius;
        Group group;
    };
    void rescanIfDue();
    std::map<std::string, Reading> readGrouped();

    SysRoot root_;
    const Clock& clock_;
    std::vector<Sensor> sensors_;
    std::optional<double> scannedAt_;
};

}  // namespace vt

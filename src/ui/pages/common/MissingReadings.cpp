#include "ui/pages/common/MissingReadings.h"

#include "base/PlatformWords.h"

namespace vt::ui::missing {

namespace {
// Temperatures that say nothing of the heat figure, which counts only the processors.
bool sharesOthers(const SensorStat& s) { return s.ssd.has_value() || s.battery.has_value(); }
}  // namespace

std::string heat(const SensorStat& sensors) {
    if (sensors.hottest()) return {};
    return sharesOthers(sensors) ? "No CPU sensor" : "No sensors";
}

std::string heatSentence(const SensorStat& sensors) {
    if (sensors.hottest()) return {};
    const std::string computer = "This " + std::string(platform::computer);
    return sharesOthers(sensors) ? computer + " doesn't share its CPU's temperature"
                                 : computer + " doesn't share its temperatures";
}

}  // namespace vt::ui::missing

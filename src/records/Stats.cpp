/*
 * Derives figures from the records' own fields, giving empty or missing input a defined result.
 */
#include "records/Stats.h"

#include <algorithm>

namespace vt {
namespace {
// Falls back to the first volume when none is flagged main; null only for an empty list.
const Volume* mainVolume(const std::vector<Volume>& volumes) {
    for (const auto& v : volumes)
        if (v.isMain) return &v;
    return volumes.empty() ? nullptr : &volumes.front();
}
}  // namespace

double Volume::usedShare() const {
    // Capping reserved at total keeps the unsigned subtraction from wrapping. Total 100, reserved
    // 10, free 30 gives 1 - 30/90, about 0.67.
    const uint64_t usable = total - std::min(reserved, total);
    return 1 - double(free) / std::max<double>(double(usable), 1);
}

uint64_t DiskStat::mainFree() const {
    const Volume* v = mainVolume(volumes);
    return v ? v->free : 0;
}

uint64_t DiskStat::mainTotal() const {
    const Volume* v = mainVolume(volumes);
    return v ? v->total : 0;
}

double Fan::fraction() const {
    if (!hasRange()) return 0;
    double f = (rpm - min) / (max - min);
    return std::clamp(f, 0.0, 1.0);
}

std::optional<double> SensorStat::hottest() const {
    std::optional<double> best;
    for (const auto& v : {cpu, cpuMax, gpu})
        if (v && (!best || *v > *best)) best = v;
    return best;
}

}  // namespace vt

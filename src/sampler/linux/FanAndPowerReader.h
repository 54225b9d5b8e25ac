#pragma once
// The machine's fans and whole-machine power. Linux has no single management controller to ask: the
// fans come from every hardware-monitoring chip (hwmon) that has them, the power from the platform energy
// counter (RAPL psys) or, failing that, from what the battery delivers while discharging.
#include <mutex>
#include <optional>
#include <vector>

#include "base/Clock.h"
#include "base/SysRoot.h"
#include "records/Stats.h"
#include "sampler/linux/Powercap.h"

namespace vt {

class FanAndPowerReader {
public:
    // The one instance of the process, made on first use; safe to call from any thread.
    static FanAndPowerReader& shared();

    explicit FanAndPowerReader(SysRoot root = SysRoot::real(), const Clock& clock = Clock::system());
    FanAndPowerReader(const FanAndPowerReader&) = delete;
    FanAndPowerReader& operator=(const FanAndPowerReader&) = delete;

    // Every fan of every chip, in chip order, then fan order. No fans is an empty list.
    std::vector<Fan> fans();
    // Whole-machine watts, when the machine measures them; otherwise nothing (on mains power without
    // a platform counter, the usual case).
    std::optional<double> systemPower();

private:
    SysRoot root_;
    const Clock& clock_;
    std::mutex lock_;  // guards the psys counter between callers
    EnergyCounter psys_;
};

}  // namespace vt

#pragma once
// An agent's plan limits as last reported.
#include <optional>

#include "records/SpendLimit.h"
#include "records/UsageWindow.h"

namespace vt {

struct PlanUsage {
    std::optional<UsageWindow> session;  // the five-hour window
    std::optional<UsageWindow> weekly;
    std::optional<SpendLimit> spend;
    Date updated{};                      // when these limits were reported

    bool operator==(const PlanUsage&) const = default;
};

}  // namespace vt

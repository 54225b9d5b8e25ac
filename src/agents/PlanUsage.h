#pragma once
// An agent's plan limits as last reported.
#include <optional>

#include "agents/SpendLimit.h"
#include "agents/UsageWindow.h"

namespace vt {

struct PlanUsage {
    std::optional<UsageWindow> session;  // the five-hour window
    std::optional<UsageWindow> weekly;
    std::optional<SpendLimit> spend;
    Date updated{};                      // when these limits were reported

    bool operator==(const PlanUsage&) const = default;
};

}  // namespace vt

#pragma once
// The spend limit of a Claude Code plan, as its status line reports it.
#include <optional>
#include <string>

#include "base/Clock.h"

namespace vt {

struct SpendLimit {
    double usedPercent = 0;
    std::optional<Date> resetsAt;      // when the spend period resets
    std::optional<double> usedUSD;     // amount spent, US dollars
    std::optional<double> limitUSD;    // the limit, US dollars
    std::optional<std::string> period; // the period's name as the source gives it

    bool operator==(const SpendLimit&) const = default;
};

}  // namespace vt

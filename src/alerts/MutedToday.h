#pragma once
// The apps whose alerts are muted until the local day changes, as the settings store keeps them: two
// texts, the day of the mutes as the short month-day date ("14 Dec") and the app ids joined with line
// feeds. A record from another day mutes nothing.
#include <optional>
#include <set>
#include <string>

#include "base/Json.h"

namespace vt {

struct MutedToday {
    std::string day;             // the short month-day text of the date the mutes were made
    std::set<std::string> apps;  // AppUsage ids

    Json toJson() const;  // {"day": …, "apps": ids joined with "\n"}
    // Absent when the value is no object, one of its values is not text, or "day" is missing. A missing
    // "apps" mutes nothing; empty lines are skipped.
    static std::optional<MutedToday> fromJson(const Json& j);

    bool operator==(const MutedToday&) const = default;
};

}  // namespace vt

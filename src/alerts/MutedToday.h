#pragma once
// The apps whose alerts are muted until the local day changes, as the settings store keeps them: the
// day of the mutes as the short month-day date ("14 Dec"), the same day as a full date ("2024-12-14")
// and the app ids joined with line feeds. A record from another day mutes nothing; the full date keeps
// a record from the same day of an earlier year from muting again.
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/Clock.h"
#include "base/Json.h"

namespace vt {

struct MutedToday {
    std::string day;             // the short month-day text of the date the mutes were made
    std::set<std::string> apps;  // AppUsage ids
    std::string date;            // "yyyy-MM-dd" of the same local day

    // The record of `apps` muted on the local day holding `now`, whose short text is `dayText`.
    static MutedToday made(Date now, std::string dayText, std::set<std::string> apps);
    // Whether the record mutes on the local day holding `now`, whose short text (in the current locale)
    // is `dayText`: both the day text and the full date must be that day's. A record without a full date
    // never mutes.
    bool appliesOn(Date now, std::string_view dayText) const;

    Json toJson() const;  // {"day": …, "date": …, "apps": ids joined with "\n"}
    // Absent when the value is no object, one of its values is not text, or "day" is missing. A missing
    // "apps" mutes nothing; empty lines are skipped. A missing "date" reads as empty.
    static std::optional<MutedToday> fromJson(const Json& j);

    bool operator==(const MutedToday&) const = default;
};

}  // namespace vt

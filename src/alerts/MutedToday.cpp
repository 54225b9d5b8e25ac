#include "alerts/MutedToday.h"

#include "base/Files.h"

namespace vt {

Json MutedToday::toJson() const {
    std::string joined;
    bool first = true;
    for (const auto& id : apps) {
        if (!first) joined += '\n';
        joined += id;
        first = false;
    }
    return Json{{"day", day}, {"apps", joined}};
}

std::optional<MutedToday> MutedToday::fromJson(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    for (const auto& [key, value] : j.items())
        if (!value.is_string()) return std::nullopt;
    auto day = json::string(j, "day");
    if (!day) return std::nullopt;
    MutedToday m{.day = *day, .apps = {}};
    const std::string joined = json::string(j, "apps").value_or("");
    for (auto piece : split(joined, '\n'))
        if (!piece.empty()) m.apps.insert(std::string(piece));
    return m;
}

}  // namespace vt

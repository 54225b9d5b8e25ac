#pragma once
// Small pieces of the wire JSON: absent values as null, dates as Unix seconds, lists mapped item by item.
#include <optional>
#include <vector>

#include "base/Clock.h"
#include "base/Json.h"

namespace vt::wire {

inline Json date(const std::optional<Date>& d) { return d ? Json(unixSeconds(*d)) : Json(nullptr); }

template <class T>
Json optional(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

template <class T, class F>
Json array(const std::vector<T>& items, F&& each) {
    Json out = Json::array();
    for (const T& item : items) out.push_back(each(item));
    return out;
}

}  // namespace vt::wire

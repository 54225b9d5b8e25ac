#pragma once
// JSON over nlohmann-json for text that comes from outside: parsing never throws, nesting deeper than
// 64 levels is refused, and dumping replaces invalid UTF-8 instead of failing. Values read from other
// programs' files convert to our types through the json* helpers, which treat a value of the wrong kind as
// absent, so a reader can read key by key without checking shapes first.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/Clock.h"

namespace vt {

using Json = nlohmann::json;

namespace json {

constexpr int kMaxDepth = 64;

// Absent for malformed text, text nested deeper than `maxDepth`, or an empty input. The parser does not
// recurse, so a reader may allow deeper text as long as it never dumps, copies or compares the deep parts.
std::optional<Json> parse(std::string_view text, int maxDepth = kMaxDepth);
// Whether arrays and objects nest more than `limit` levels in `value` (a scalar is 0 levels).
bool nestsDeeperThan(const Json& value, int limit);
// One compact line (indent < 0) or pretty-printed text; never throws.
std::string dump(const Json& value, int indent = -1);

// Key lookups that tolerate any shape: absent unless `object` is an object holding `key`.
const Json* find(const Json& object, std::string_view key);
// The value at `key` when it is a string / a number / a bool; absent otherwise.
std::optional<std::string> string(const Json& object, std::string_view key);
std::optional<double> number(const Json& object, std::string_view key);
std::optional<bool> boolean(const Json& object, std::string_view key);

}  // namespace json

// Dates read from other programs' files lie within this many seconds of 1970 (about 1824 to 2115), so
// the difference of any two of them, or of one and now, fits a Date's 64-bit count of nanoseconds.
inline constexpr double kOutsideDateSeconds = 4.6e9;
// Whether `seconds` since 1970 is such a date.
inline bool isOutsideDateSeconds(double seconds) {
    return seconds > -kOutsideDateSeconds && seconds < kOutsideDateSeconds;
}

// An ISO-8601 internet date-time, with or without fractional seconds: "2025-03-01T12:34:56Z",
// "2025-03-01T12:34:56.789+01:00". Absent for anything else, numbers included, and for moments outside
// kOutsideDateSeconds. No allocation.
std::optional<Date> parseDate(std::string_view text);
std::optional<Date> parseDate(const Json* value);
// A JSON number (or boolean: true is 1) as an integer, a fraction cut off toward zero and values beyond
// the 64-bit range held at its edge; 0 for anything else.
int64_t jsonInt(const Json* value);
// A JSON number (or boolean) as a double; absent for anything else.
std::optional<double> jsonDbl(const Json* value);
// A JSON number of Unix seconds as a date; absent for anything else and for moments outside
// kOutsideDateSeconds.
std::optional<Date> jsonUnixDate(const Json* value);
// jsonInt for a value that may be absent: the integer only when jsonDbl gives a number.
std::optional<int64_t> jsonOptInt(const Json* value);

}  // namespace vt

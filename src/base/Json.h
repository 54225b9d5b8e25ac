#pragma once
// JSON over nlohmann-json for text that comes from outside: parsing never throws, nesting deeper than
// 64 levels is refused, and dumping replaces invalid UTF-8 instead of failing.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

using Json = nlohmann::json;

namespace json {

constexpr int kMaxDepth = 64;

// Absent for malformed text, text nested deeper than kMaxDepth, or an empty input.
std::optional<Json> parse(std::string_view text);
// One compact line (indent < 0) or pretty-printed text; never throws.
std::string dump(const Json& value, int indent = -1);

// Key lookups that tolerate any shape: absent unless `object` is an object holding `key`.
const Json* find(const Json& object, std::string_view key);
// The value at `key` when it is a string / a number / a bool; absent otherwise.
std::optional<std::string> string(const Json& object, std::string_view key);
std::optional<double> number(const Json& object, std::string_view key);
std::optional<bool> boolean(const Json& object, std::string_view key);

}  // namespace json
}  // namespace vt

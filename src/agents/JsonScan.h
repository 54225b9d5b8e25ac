#pragma once
// A validating scanner over one line of JSON that builds nothing: it walks an object's members or an
// array's elements and hands on each value as the span of its text, so a reader of large JSON Lines
// files (transcripts whose lines carry whole tool outputs) looks only at the few keys it needs and skips
// the rest at memchr speed. Values are read on demand with the helpers below, which give the same
// answers as the generic JSON values (jsonInt, jsonDbl, parseDate) for the same text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Clock.h"

namespace vt::jscan {

// Nesting deeper than this is refused, as json::parse refuses it.
constexpr int kMaxDepth = 64;

// The end of the one value that starts at `p` (after blanks), or null when the text is no valid JSON
// value. Strings are checked for their end only: escapes are checked when the text is decoded.
const char* skipValue(const char* p, const char* end, int depth = 0);

// Whether `text` is one JSON object and nothing else but blanks; on success `object` is its span.
bool wholeObject(std::string_view text, std::string_view& object);

// Calls f(key, value) for each member of the object `object` (a span skipValue accepted), in order.
// `key` is the raw text between the quotes (escapes left in); compare it with keyIs.
template <class F>
void members(std::string_view object, F&& f);
// Calls f(value) for each element of the array `array` (a span skipValue accepted), in order.
template <class F>
void elements(std::string_view array, F&& f);

bool keyIs(std::string_view rawKey, std::string_view plain);

inline bool isString(std::string_view v) { return !v.empty() && v.front() == '"'; }
inline bool isObject(std::string_view v) { return !v.empty() && v.front() == '{'; }
inline bool isArray(std::string_view v) { return !v.empty() && v.front() == '['; }
inline bool isTrue(std::string_view v) { return v == "true"; }

// The decoded text of a string value; absent for any other value or a bad escape.
std::optional<std::string> text(std::string_view v);
// Decodes into `out` (reusing its storage); false and `out` untouched for anything but a string.
bool textInto(std::string_view v, std::string& out);
// Whether a string value's text equals `plain`.
bool textIs(std::string_view v, std::string_view plain);
// A number (or boolean) as a double; absent for anything else.
std::optional<double> number(std::string_view v);
// A number (or boolean) as an integer: a fraction cut toward zero, values past the 64-bit range held at
// its edge; 0 for anything else.
int64_t integer(std::string_view v);
// An ISO-8601 date-time string value; absent for anything else.
std::optional<Date> date(std::string_view v);

// ---- implementation of the walkers ----

inline const char* skipBlanks(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    return p;
}
const char* stringEnd(const char* p, const char* end);  // p at the opening quote; past the closing one

template <class F>
void members(std::string_view object, F&& f) {
    const char* p = object.data() + 1;
    const char* end = object.data() + object.size() - 1;  // the closing brace
    p = skipBlanks(p, end);
    while (p < end && *p == '"') {
        const char* keyEnd = stringEnd(p, end);
        if (!keyEnd) return;
        std::string_view key(p + 1, static_cast<size_t>(keyEnd - p - 2));
        p = skipBlanks(keyEnd, end);
        if (p >= end || *p != ':') return;
        p = skipBlanks(p + 1, end);
        const char* valueEnd = skipValue(p, end, 1);
        if (!valueEnd) return;
        f(key, std::string_view(p, static_cast<size_t>(valueEnd - p)));
        p = skipBlanks(valueEnd, end);
        if (p < end && *p == ',') p = skipBlanks(p + 1, end);
    }
}

template <class F>
void elements(std::string_view array, F&& f) {
    const char* p = array.data() + 1;
    const char* end = array.data() + array.size() - 1;  // the closing bracket
    p = skipBlanks(p, end);
    while (p < end) {
        const char* valueEnd = skipValue(p, end, 1);
        if (!valueEnd) return;
        f(std::string_view(p, static_cast<size_t>(valueEnd - p)));
        p = skipBlanks(valueEnd, end);
        if (p < end && *p == ',') p = skipBlanks(p + 1, end);
    }
}

}  // namespace vt::jscan

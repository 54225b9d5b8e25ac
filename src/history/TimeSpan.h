#pragma once
// The span of a chart or history query. The raw values are also the labels the pages show and the
// values the control protocol sends, so they never change.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vt {

enum class TimeSpan { hour, day, week, month, year };
inline constexpr std::array<TimeSpan, 5> allTimeSpans{TimeSpan::hour, TimeSpan::day, TimeSpan::week,
                                                      TimeSpan::month, TimeSpan::year};

std::string_view toString(TimeSpan s);                           // "1 h", "24 h", "7 d", "30 d", "1 y"
std::optional<TimeSpan> timeSpanFromString(std::string_view raw);  // exact: "30d" is none

double seconds(TimeSpan s);   // length of the span
int64_t bucket(TimeSpan s);   // seconds per chart bucket
int64_t buckets(TimeSpan s);  // buckets per span: seconds / bucket
// Month and year read the hour tables; shorter spans read the minute tables.
bool usesHours(TimeSpan s);

}  // namespace vt

#pragma once
// The short texts every page, menu-bar item, alert and control reply shows for the sampler's numbers.
// Numbers always use a dot for decimals whatever the process locale (the UI toolkit may set one that
// writes "1,5"); grouping and dates follow the user's locale and time zone through ICU.
#include "base/Clock.h"
#include "records/Metric.h"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace vt::Fmt {

// The units the user chose; set by the application state at launch and when the settings change.
inline std::atomic<bool> fahrenheit{false};  // temperatures in °F
inline std::atomic<bool> bits{false};        // network rates in bits per second

// Decimal sizes (powers of 1000): "999 B", "1 KB", "1.0 GB", "100 GB", "1.0 TB".
std::string bytes(double x);
// Memory sizes (powers of 1024): "973 MB", "8.00 GB", "16.0 GB", "128 GB".
std::string mem(double x);
// Integer counts convert to double (one template so that any integer type picks it unambiguously).
template <std::integral T>
std::string bytes(T x) { return bytes(static_cast<double>(x)); }
template <std::integral T>
std::string mem(T x) { return mem(static_cast<double>(x)); }

std::string rate(double bytesPerSecond);       // "5.0 MB/s", or "1.0 Mb/s" with `bits`
std::string shortRate(double bytesPerSecond);  // "1K", "2.0G": no unit, for the menu bar
std::string percent(double fraction);          // 0.01 → "1%", (0, 0.01) → "<1%"
std::string temperature(double celsius);       // "46°" or "212°F"
std::string watts(double w);                   // "12 W", "0.1 W", "42 mW"
std::string rpm(double speed);                 // "Resting", "1,850 rpm"
std::string grouped(int64_t n);                // the locale's grouping separators
std::string compact(int64_t n);                // "9,999", "10 K", "2.3 M"
std::string duration(double seconds);          // "59 s", "1 h 1 min", "1 d"
std::string minutes(int64_t n);                // "59 min", "1 h", "2 h 30 m"
std::string ago(Date date, Date now = Clock::system().now());  // "just now", "1 min ago"

// A value as Snapshot::value records it for `metric` (history points, chart labels).
std::string metricValue(Metric metric, double v);
// One app's own figure for `metric`.
std::string appMetricValue(Metric metric, double v);

// Dates in the user's locale, calendar and time zone.
std::string clock(Date d);     // "h:mm a"      3:07 PM
std::string dayTime(Date d);   // "EEE h:mm a"  Tue 3:07 PM
std::string dayOnly(Date d);   // "EEE d MMM"   Tue 4 Mar
std::string monthDay(Date d);  // "d MMM"       4 Mar

// `v` with `decimals` digits after a dot, as the C locale's "%.Nf" would write it.
std::string fixed(double v, int decimals);

// A name (an app's, a file's, a device's) as it is set into a sentence. A name that holds letters of a
// script written right to left, Arabic digits or marks that steer the direction of text comes wrapped in
// a left-to-right mark and the first-strong isolate, U+200E U+2068 … U+2069: laid out in its own
// direction, it leaves the sentence around it in its order ("Busiest: <name>, 18% CPU", not the figure
// before the name), and a sentence that begins with it still runs left to right. Any other name reads the
// same either way and comes as it is.
std::string isolated(std::string_view name);
// `text` without the marks `isolated` sets names in, for readers that are programs.
std::string withoutIsolates(std::string_view text);

// Text in lower case by Unicode's rules, whatever the locale ("ÉDITEUR" → "éditeur", not only A–Z),
// for matching names the way a person types them. Invalid UTF-8 becomes U+FFFD.
std::string lowercased(std::string_view text);

}  // namespace vt::Fmt

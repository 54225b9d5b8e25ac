/*
 * Turns raw figures into short display texts. Most functions pick a unit by size, scale the value
 * and pass it through `withUnit` to `fixed`, which does the digits without consulting the locale.
 * `metricValue` and `appMetricValue` sit on top and choose a formatter by metric. The only shared
 * state is the two unit settings, read afresh at each call, so a changed setting shows in the next
 * text made.
 */
#include "fmt/Fmt.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "fmt/FmtParts.h"

namespace vt::Fmt {

using parts::kInt64Limit;
using parts::withUnit;

std::string fixed(double v, int decimals) {
    // Wide enough for any finite double in fixed notation (309 digits) plus sign and decimals.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // Fails only when the text does not fit the buffer, which takes a very large `decimals`.
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

std::string bytes(double x) {
    // The size picks the unit while `x` keeps its sign: -2,000,000 gives "-2 MB".
    double a = std::fabs(x);
    if (a >= 1e12) return withUnit(x / 1e12, 1, " TB");
    // From 100 GB the decimal is dropped: 99.5e9 gives "99.5 GB", 150e9 gives "150 GB".
    if (a >= 1e9) return withUnit(x / 1e9, a >= 1e11 ? 0 : 1, " GB");
    if (a >= 1e6) return withUnit(x / 1e6, 0, " MB");
    if (a >= 1e3) return withUnit(x / 1e3, 0, " KB");
    return withUnit(x, 0, " B");
}

std::string mem(double x) {
    constexpr double GiB = 1073741824.0;
    if (x >= 100 * GiB) return withUnit(x / GiB, 0, " GB");
    // Switching at 0.95 GiB (972.8 MiB) keeps megabytes to three digits: 972 MiB reads "972 MB",
    // 973 MiB reads "0.95 GB".
    if (x >= 0.95 * GiB) return withUnit(x / GiB, x < 10 * GiB ? 2 : 1, " GB");
    if (x >= 1048576.0) return withUnit(x / 1048576.0, 0, " MB");
    return withUnit(x / 1024, 0, " KB");
}

std::string rate(double bytesPerSecond) {
    // Read once, so the factor and the unit names agree even if the setting changes during the
    // call. The thresholds apply after the factor: 125,000 bytes per second become 1,000,000 bits,
    // "1.0 Mb/s".
    bool inBits = bits.load(std::memory_order_relaxed);
    double v = inBits ? bytesPerSecond * 8 : bytesPerSecond;
    const char* G = inBits ? " Gb/s" : " GB/s";
    const char* M = inBits ? " Mb/s" : " MB/s";
    const char* K = inBits ? " Kb/s" : " KB/s";
    const char* B = inBits ? " b/s" : " B/s";
    if (v >= 1e9) return withUnit(v / 1e9, 1, G);
    if (v >= 1e6) return withUnit(v / 1e6, v >= 1e8 ? 0 : 1, M);
    if (v >= 1e3) return withUnit(v / 1e3, 0, K);
    return withUnit(v, 0, B);
}

std::string shortRate(double bytesPerSecond) {
    double v = bits.load(std::memory_order_relaxed) ? bytesPerSecond * 8 : bytesPerSecond;
    if (v >= 1e9) return withUnit(v / 1e9, 1, "G");
    if (v >= 1e6) return withUnit(v / 1e6, v >= 1e8 ? 0 : 1, "M");
    if (v >= 1e3) return withUnit(v / 1e3, 0, "K");
    return fixed(v, 0);
}

std::string percent(double fraction) {
    double p = fraction * 100;
    // Keeps a small load from reading as none: 0.004 gives "<1%", exactly 0 gives "0%".
    if (p > 0 && p < 1) return "<1%";
    return withUnit(p, 0, "%");
}

std::string temperature(double celsius) {
    if (fahrenheit.load(std::memory_order_relaxed)) return withUnit(celsius * 9 / 5 + 32, 0, "°F");
    return withUnit(celsius, 0, "°");
}

std::string watts(double w) {
    if (w >= 10) return withUnit(w, 0, " W");
    if (w >= 0.1) return withUnit(w, 1, " W");
    if (w >= 0.001) return withUnit(w * 1000, 0, " mW");
    // Anything under a milliwatt ends here, as do negative values and not-a-number, which fail
    // each comparison above.
    return "0 W";
}

std::string duration(double seconds) {
    if (!(seconds > 0)) seconds = 0;  // negative and not-a-number
    // Beyond the 64-bit range (also infinity) the count stops at the largest one: a huge "d" text.
    int64_t n = seconds >= kInt64Limit ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(seconds);
    if (n <= 59) return std::to_string(n) + " s";
    if (n < 3600) return std::to_string(n / 60) + " min";
    if (n >= 86400) return std::to_string(n / 86400) + " d";
    // Parts are cut, not rounded: 3,661 s leaves r = 61, "1 h 1 min"; 3,630 s leaves 30, "1 h".
    int64_t h = n / 3600, r = n - 3600 * h;
    if (r < 60) return std::to_string(h) + " h";
    return std::to_string(h) + " h " + std::to_string(r / 60) + " min";
}

// Hours are never turned into days: 1,500 gives "25 h".
std::string minutes(int64_t n) {
    if (n < 60) return std::to_string(n) + " min";
    int64_t h = n / 60, m = n % 60;
    if (m == 0) return std::to_string(h) + " h";
    return std::to_string(h) + " h " + std::to_string(m) + " m";
}

std::string ago(Date date, Date now) {
    double e = std::chrono::duration<double>(now - date).count();
    // A date later than `now` makes `e` negative and also reads "just now".
    if (e < 45) return "just now";
    return duration(e) + " ago";
}

std::string metricValue(Metric metric, double v) {
    switch (metric) {
        case Metric::cpu:
        case Metric::gpu: return percent(v / 100);
        case Metric::memory: return mem(v);
        case Metric::disk:
        case Metric::network: return rate(v);
        // The value is already a percentage, and skipping `percent` means a nearly empty battery
        // never shows "<1%".
        case Metric::battery: return withUnit(v, 0, "%");
        case Metric::heat: return temperature(v);
    }
    return fixed(v, 0);
}

std::string appMetricValue(Metric metric, double v) {
    switch (metric) {
        case Metric::cpu: return percent(v / 100);
        case Metric::memory: return mem(v);
        // An app's GPU share is a fraction, unlike its CPU: 0.18 here and 18 there both give
        // "18%".
        case Metric::gpu: return percent(v);
        case Metric::disk:
        case Metric::network: return rate(v);
        case Metric::battery:
        // For one app, battery and heat are both shown as power, not as a charge or a temperature.
        case Metric::heat: return watts(v);
    }
    return fixed(v, 0);
}

}  // namespace vt::Fmt

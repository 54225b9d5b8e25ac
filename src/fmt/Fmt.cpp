#include "fmt/Fmt.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace vt::Fmt {

namespace {

std::string withUnit(double v, int decimals, const char* unit) { return fixed(v, decimals) + unit; }

// The largest double that still converts to an int64_t without overflow.
constexpr double kInt64Limit = 9.2e18;

// A date formatter created once and shared. ICU formatters are not safe to use from two threads at
// once (they keep a calendar they mutate while formatting), so each use takes the lock.
class SharedDateFormat {
public:
    explicit SharedDateFormat(const char* pattern) {
        UErrorCode status = U_ZERO_ERROR;
        auto f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), status);
        if (U_SUCCESS(status)) format_ = std::move(f);
    }
    std::string format(Date d) {
        if (!format_) return {};
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d.time_since_epoch()).count();
        icu::UnicodeString text;
        {
            std::lock_guard lock(mutex_);
            format_->format(static_cast<UDate>(ms), text);
        }
        std::string out;
        text.toUTF8String(out);
        return out;
    }

private:
    std::mutex mutex_;
    std::unique_ptr<icu::SimpleDateFormat> format_;
};

}  // namespace

std::string fixed(double v, int decimals) {
    // Wide enough for any finite double in fixed notation (309 digits) plus sign and decimals.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

std::string bytes(double x) {
    double a = std::fabs(x);
    if (a >= 1e12) return withUnit(x / 1e12, 1, " TB");
    if (a >= 1e9) return withUnit(x / 1e9, a >= 1e11 ? 0 : 1, " GB");
    if (a >= 1e6) return withUnit(x / 1e6, 0, " MB");
    if (a >= 1e3) return withUnit(x / 1e3, 0, " KB");
    return withUnit(x, 0, " B");
}

std::string mem(double x) {
    constexpr double GiB = 1073741824.0;
    if (x >= 100 * GiB) return withUnit(x / GiB, 0, " GB");
    if (x >= 0.95 * GiB) return withUnit(x / GiB, x < 10 * GiB ? 2 : 1, " GB");
    if (x >= 1048576.0) return withUnit(x / 1048576.0, 0, " MB");
    return withUnit(x / 1024, 0, " KB");
}

std::string rate(double bytesPerSecond) {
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
    return "0 W";
}

std::string rpm(double speed) {
    // A speed that is not a number is no reading at all: the fan shows as resting, like a stopped one.
    if (std::isnan(speed) || speed < 1) return "Resting";
    double r = std::round(speed);  // halves away from zero
    int64_t n = r >= kInt64Limit ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(r);
    return grouped(n) + " rpm";
}

std::string grouped(int64_t n) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> f(icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
    if (U_SUCCESS(status) && f) {
        icu::UnicodeString text;
        f->format(static_cast<int64_t>(n), text);
        std::string out;
        text.toUTF8String(out);
        if (!out.empty()) return out;
    }
    return std::to_string(n);
}

std::string compact(int64_t n) {
    if (n < 10'000) return grouped(n);
    if (n < 1'000'000) return withUnit(static_cast<double>(n) / 1000, 0, " K");
    return withUnit(static_cast<double>(n) / 1'000'000, 1, " M");
}

std::string duration(double seconds) {
    if (!(seconds > 0)) seconds = 0;  // negative and not-a-number
    // Beyond the 64-bit range (also infinity) the count stops at the largest one: a huge "d" text.
    int64_t n = seconds >= kInt64Limit ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(seconds);
    if (n <= 59) return std::to_string(n) + " s";
    if (n < 3600) return std::to_string(n / 60) + " min";
    if (n >= 86400) return std::to_string(n / 86400) + " d";
    int64_t h = n / 3600, r = n - 3600 * h;
    if (r < 60) return std::to_string(h) + " h";
    return std::to_string(h) + " h " + std::to_string(r / 60) + " min";
}

std::string minutes(int64_t n) {
    if (n < 60) return std::to_string(n) + " min";
    int64_t h = n / 60, m = n % 60;
    if (m == 0) return std::to_string(h) + " h";
    return std::to_string(h) + " h " + std::to_string(m) + " m";
}

std::string ago(Date date, Date now) {
    double e = std::chrono::duration<double>(now - date).count();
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
        case Metric::battery: return withUnit(v, 0, "%");
        case Metric::heat: return temperature(v);
    }
    return fixed(v, 0);
}

std::string appMetricValue(Metric metric, double v) {
    switch (metric) {
        case Metric::cpu: return percent(v / 100);
        case Metric::memory: return mem(v);
        case Metric::gpu: return percent(v);
        case Metric::disk:
        case Metric::network: return rate(v);
        case Metric::battery:
        case Metric::heat: return watts(v);
    }
    return fixed(v, 0);
}

std::string clock(Date d) {
    static SharedDateFormat f("h:mm a");
    return f.format(d);
}

std::string dayTime(Date d) {
    static SharedDateFormat f("EEE h:mm a");
    return f.format(d);
}

std::string dayOnly(Date d) {
    static SharedDateFormat f("EEE d MMM");
    return f.format(d);
}

std::string monthDay(Date d) {
    static SharedDateFormat f("d MMM");
    return f.format(d);
}

}  // namespace vt::Fmt

// The texts that follow the user's locale: grouped numbers and dates, through ICU. Apart from the plain
// numbers of Fmt.cpp, so that a program which formats only those never maps ICU.
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "fmt/FmtParts.h"

namespace vt::Fmt {

using parts::kInt64Limit;
using parts::withUnit;

namespace {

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

std::string lowercased(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace vt::Fmt

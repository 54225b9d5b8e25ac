#pragma once
// Calendar days in the user's time zone (the zone TZ names, read afresh on every call so a changed TZ is
// followed). Days are those of the C library's local time: a day may be 23 or 25 hours long.
#include <string>

#include "base/Clock.h"

namespace vt {

struct LocalDate {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    bool operator==(const LocalDate&) const = default;
};

// The local calendar date holding `d`.
LocalDate localDate(Date d);
// The first moment of the local day holding `d`.
Date startOfLocalDay(Date d);
// The same local time `days` calendar days earlier (the day before a daylight-saving change is not 24 hours).
Date daysBefore(Date d, int days);
// "yyyy-MM-dd" of the local date holding `d`.
std::string dayKey(Date d);
// The date as year, month and day zero-padded to 4, 2 and 2 digits, joined by `separator`.
std::string dateText(const LocalDate& date, char separator);

}  // namespace vt

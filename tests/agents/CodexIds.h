#pragma once
// Times and Codex ids for tests of how a server's conversations are told apart: times in seconds from a
// fixed instant, to the millisecond, and ids of the kind Codex makes (version 7 UUIDs), which say when
// they were made.
#include <chrono>
#include <cstdio>
#include <string>

#include "base/Clock.h"

namespace vt::test::codexids {

inline const Date t0 = dateFromUnix(1'800'000'000);
inline Date at(double seconds) {
    return t0 + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

// A Codex id made at `when`, told apart by `n`.
inline std::string idAt(Date when, int n) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    char text[40];
    std::snprintf(text, sizeof text, "%08llx-%04llx-7000-8000-%012d", static_cast<unsigned long long>(ms >> 16),
                  static_cast<unsigned long long>(ms & 0xffff), n);
    return text;
}

}  // namespace vt::test::codexids

#pragma once
// Pieces shared by the two halves of Fmt (the plain numbers and the locale's texts); not for callers.
#include <string>

#include "fmt/Fmt.h"

namespace vt::Fmt::parts {

inline std::string withUnit(double v, int decimals, const char* unit) { return fixed(v, decimals) + unit; }

// The largest double that still converts to an int64_t without overflow.
inline constexpr double kInt64Limit = 9.2e18;

}  // namespace vt::Fmt::parts

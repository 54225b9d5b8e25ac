#pragma once
// Arithmetic on counts that come from other programs' files. Such a count may be anything a 64-bit
// integer holds, so a sum or a difference of two of them that leaves the 64-bit range stops at its edge
// instead of wrapping into nonsense (a negative total, a context of -100 %).
#include <cstdint>
#include <limits>

namespace vt {

inline int64_t addSat(int64_t a, int64_t b) {
    int64_t out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

inline int64_t subSat(int64_t a, int64_t b) {
    int64_t out = 0;
    if (!__builtin_sub_overflow(a, b, &out)) return out;
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace vt

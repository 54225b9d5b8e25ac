#include "records/TokenTotals.h"

#include <limits>

namespace vt {
namespace {

// Counts come from files other programs wrote; a sum that leaves the 64-bit range stops at its edge
// instead of wrapping into nonsense.
int64_t add(int64_t a, int64_t b) {
    int64_t out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace

int64_t TokenTotals::total() const { return add(fresh(), cacheRead); }
int64_t TokenTotals::fresh() const { return add(add(input, output), cacheWrite); }

TokenTotals& TokenTotals::operator+=(const TokenTotals& other) {
    input = add(input, other.input);
    output = add(output, other.output);
    cacheWrite = add(cacheWrite, other.cacheWrite);
    cacheRead = add(cacheRead, other.cacheRead);
    return *this;
}

}  // namespace vt

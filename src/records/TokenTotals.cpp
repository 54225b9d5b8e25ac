/*
 * Adds token counts through addSat instead of plain +, in the sums and in accumulation.
 */
#include "records/TokenTotals.h"

#include "base/Saturating.h"

namespace vt {

// Exceeds fresh() only by cacheRead: input 5, output 3, cacheWrite 2, cacheRead 10 give 10 fresh,
// 20 total.
int64_t TokenTotals::total() const { return addSat(fresh(), cacheRead); }
int64_t TokenTotals::fresh() const { return addSat(addSat(input, output), cacheWrite); }

TokenTotals& TokenTotals::operator+=(const TokenTotals& other) {
    input = addSat(input, other.input);
    output = addSat(output, other.output);
    cacheWrite = addSat(cacheWrite, other.cacheWrite);
    cacheRead = addSat(cacheRead, other.cacheRead);
    return *this;
}

}  // namespace vt

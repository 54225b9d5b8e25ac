#pragma once
// Token counts of a session, a day or a breakdown row.
#include <cstdint>

namespace vt {

struct TokenTotals {
    int64_t input = 0;       // input tokens not read from the prompt cache
    int64_t output = 0;
    int64_t cacheWrite = 0;  // tokens written to the prompt cache
    int64_t cacheRead = 0;   // tokens read from the prompt cache

    int64_t total() const;
    // What the agents page and the breakdowns count: cache reads left out.
    int64_t fresh() const;

    TokenTotals& operator+=(const TokenTotals& other);
    friend TokenTotals operator+(TokenTotals a, const TokenTotals& b) { return a += b; }
    bool operator==(const TokenTotals&) const = default;
};

// A token count as another program's file gives it, for the totals above: no count of tokens is below 0.
inline int64_t tokenCount(int64_t n) { return n < 0 ? 0 : n; }

}  // namespace vt

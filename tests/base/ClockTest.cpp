#include "base/Clock.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// A date that is not the kernel's own (a program's own clock, here the date a minute off) is never
// vouched for, whatever the kernel says of its clock.
TEST(Clock, OnlyTheKernelsOwnDateIsVouchedFor) {
    const Date now = std::chrono::system_clock::now();
    EXPECT_FALSE(dateSynchronized(now + std::chrono::minutes(1)));
    EXPECT_FALSE(dateSynchronized(now - std::chrono::minutes(1)));
}

}  // namespace
}  // namespace vt

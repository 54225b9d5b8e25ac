#include "base/Clock.h"

#include <gtest/gtest.h>

#include "base/SupportFolder.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

// The hardware clock as the kernel shows it: whole seconds since 1970 and a line feed. A computer
// without one, or whose file holds no such number, has no witness to give.
TEST(Clock, TheHardwareClockIsReadThroughTheSystemRoot) {
    struct Case {
        const char* what;
        const char* text;  // the file's text; null for no file
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"a reading", "1797449398\n", 1797449398.0},
        {"no hardware clock", nullptr, std::nullopt},
        {"not a number", "soon\n", std::nullopt},
        {"the start of 1970", "0\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        ASSERT_TRUE(makeFolders(dir / "sys/class/rtc/rtc0"));
        if (c.text) dir.write("sys/class/rtc/rtc0/since_epoch", c.text);
        EXPECT_EQ(hardwareClock(SysRoot::at(dir.path())), c.seconds);
    }
}

// A date that is not the kernel's own (a program's own clock, here the date a minute off) is never
// vouched for, whatever the kernel says of its clock.
TEST(Clock, OnlyTheKernelsOwnDateIsVouchedFor) {
    const Date now = std::chrono::system_clock::now();
    EXPECT_FALSE(dateSynchronized(now + std::chrono::minutes(1)));
    EXPECT_FALSE(dateSynchronized(now - std::chrono::minutes(1)));
}

}  // namespace
}  // namespace vt

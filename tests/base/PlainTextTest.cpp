#include "base/PlainText.h"

#include <gtest/gtest.h>

namespace vt {

TEST(PlainText, ControlCharactersBecomeOneSpaceEach) {
    const std::pair<std::string, std::string> cases[] = {
        {"Opus 4.1", "Opus 4.1"},
        {"a\nb\r\tc", "a b  c"},
        {std::string("a\0b", 3), "a b"},
        {"\x1b[31mred\x7f", " [31mred "},
        {"x\xc2\x85y\xc2\x9f", "x y "},           // C1 controls, two bytes each in UTF-8
        {"\xc2\xa0\xc3\xa9\xe2\x80\xa8", "\xc2\xa0\xc3\xa9\xe2\x80\xa8"},  // no-break space, é, line separator stay
        {"\xc2", "\xc2"},                            // a cut-off sequence stays as it is
        {"", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(withoutControls(in), want) << in;
}

}  // namespace vt

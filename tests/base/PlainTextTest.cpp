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

TEST(PlainText, ShownNamesKeepNeitherControlsNorReorderingMarks) {
    const std::pair<std::string, std::string> cases[] = {
        {"Firefox", "Firefox"},
        {"safe\u202egpj.exe", "safegpj.exe"},                  // right-to-left override
        {"a\u202ab\u202bc\u202cd\u202de", "abcde"},           // embeddings, pop, left-to-right override
        {"\u2066x\u2067y\u2068z\u2069", "xyz"},                 // isolates
        {"a\u200eb\u200fc\u061cd", "abcd"},                    // direction marks
        {"Quit\nme\x1b[2J", "Quit me [2J"},                    // a line feed and an escape
        {"one\u2028two\u2029three", "one two three"},         // line and paragraph separators
        {"caf\u00e9 \u2013 \u05e9\u05dc\u05d5\u05dd", "caf\u00e9 \u2013 \u05e9\u05dc\u05d5\u05dd"},  // é, en dash, Hebrew stay
        {"\xe2\x80", "\xe2\x80"},                                 // a cut-off sequence stays as it is
        {"", ""},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(shownName(in), want) << in;
        EXPECT_EQ(shownAsIs(in), in == want) << in;
    }
}

}  // namespace vt

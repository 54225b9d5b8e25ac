#include "base/PlainText.h"

#include <gtest/gtest.h>

namespace vt {

TEST(PlainText, ControlCharactersBecomeOneSpaceEach) {
    const std::pair<std::string, std::string> cases[] = {
        {"Opus 4.1", "Opus 4.1"},
        {"a\nb\r\tc", "a b  c"},
        {std::string("a\0b", 3), "a b"},
        {"\x1b[31mred\x7f", "red "},
        {"x\xc2\x85y\xc2\x8a", "x y "},           // C1 controls, two bytes each in UTF-8
        {"\xc2\xa0\xc3\xa9\xe2\x80\xa8", "\xc2\xa0\xc3\xa9\xe2\x80\xa8"},  // no-break space, é, line separator stay
        {"\xc2", "\xc2"},                            // a cut-off sequence stays as it is
        {"", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(withoutControls(in), want) << in;
}

TEST(PlainText, EscapeSequencesAreDroppedWhole) {
    const std::pair<std::string, std::string> cases[] = {
        {"\x1b[2J\x1b]0;pwned\x07name", "name"},                  // CSI, then OSC ended by BEL
        {"a\x1b]8;;https://x.example/\x1b\\link\x1b]8;;\x1b\\b", "alinkb"},  // OSC ended by ESC \ (a hyperlink)
        {"\x1b[38;5;196;1mred\x1b[0m", "red"},                     // parameters of every kind
        {"x\x1b[?25l\x1b[ q", "x"},                                // private marker, an intermediate
        {"\xc2\x9b" "31mx\xc2\x9d" "2;t\xc2\x9cy", "xy"},            // the C1 forms of CSI, OSC and ST
        {"\x1bPq#0;2;0;0;0\x1b\\z", "z"},                          // DCS (sixel data)
        {"a\x1b]0;never ends", "a"},                                // a title never ended swallows the rest
        {"a\x1b]0;x\x1b[1mb", "ab"},                                // an ESC ends the title and opens its own
        {"\x1b" "7a\x1b" "8\x1b(Bb\x1b" "c", "ab"},                 // ESC with its final byte, or intermediates
        {"\x1b[31\xc3\xa9", "\xc3\xa9"},                               // a CSI cut short keeps what follows
        {"a\x1b", "a "},                                           // a lone ESC is a control
        {"a\x1b\nb", "a  b"},
        {"x\xc2\x85y", "x y"},                                      // a C1 control alone
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(withoutControls(in), want) << in;
        EXPECT_EQ(shownName(in), want) << in;
    }
}

// A name that is nothing but escape sequences would show as no name at all: its printable bytes stand in,
// so the row can still be told apart and found.
TEST(PlainText, ANameOfNothingButSequencesKeepsItsPrintableBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"\x1b]0;title\x07", " ]0;title "},
        {"\x1b[?25l\x1b[ q", " [?25l [ q"},
        {"\x1b[2J\u202e", " [2J"},
        {"\x1b\x1b", "  "},  // nothing printable: blank either way
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(shownName(in), want) << in;
}

TEST(PlainText, ShownNamesKeepNeitherControlsNorReorderingMarks) {
    const std::pair<std::string, std::string> cases[] = {
        {"Firefox", "Firefox"},
        {"safe\u202egpj.exe", "safegpj.exe"},                  // right-to-left override
        {"a\u202ab\u202bc\u202cd\u202de", "abcde"},           // embeddings, pop, left-to-right override
        {"\u2066x\u2067y\u2068z\u2069", "xyz"},                 // isolates
        {"a\u200eb\u200fc\u061cd", "abcd"},                    // direction marks
        {"Quit\nme\x1b[2J", "Quit me"},                        // a line feed and an escape sequence
        {"one\u2028two\u2029three", "one two three"},         // line and paragraph separators
        // Characters that take no room: the zero width space, word joiner, an invisible operator, the zero
        // width no-break space, the soft hyphen and the Mongolian vowel separator.
        {"s6\u200bcase\u2060\u2062\ufeff", "s6case"},
        {"\ufeffsoft\u00adhy\u180ephen", "softhyphen"},
        // Joiners join nothing beside ASCII or at an end; between Persian letters or emoji they shape them.
        {"\u200ds6\u200cca\u200dse\u200c", "s6case"},
        {"\u0645\u06cc\u200c\u062e\u0648\u0627\u0645", "\u0645\u06cc\u200c\u062e\u0648\u0627\u0645"},
        {"\U0001f468\u200d\U0001f4bb dev", "\U0001f468\u200d\U0001f4bb dev"},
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

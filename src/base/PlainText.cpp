#include "base/PlainText.h"

namespace vt {
namespace {

// A sequence at one place of a text that is not drawn as it stands: how many bytes it takes and whether a
// space stands for it; 0 bytes for any other.
struct Hidden {
    size_t bytes = 0;
    bool space = false;
};

unsigned char byteAt(std::string_view t, size_t k) { return static_cast<unsigned char>(t[k]); }

constexpr unsigned char ESC = 0x1b, BEL = 0x07;

// The C1 control at `i` (U+0080-U+009F, two bytes in UTF-8), or 0.
unsigned char c1At(std::string_view t, size_t i) {
    if (byteAt(t, i) != 0xc2 || i + 1 >= t.size()) return 0;
    const unsigned char c = byteAt(t, i + 1);
    return c >= 0x80 && c <= 0x9f ? c : 0;
}

// Where a control string (an OSC's title, a DCS's data) that begins at `i` ends: past its BEL or string
// terminator (ESC \ or the C1 ST), or before an ESC that opens another sequence; the text's end when
// it never ends, as a terminal would swallow the rest.
size_t controlStringEnd(std::string_view t, size_t i) {
    for (; i < t.size(); ++i) {
        const unsigned char c = byteAt(t, i);
        if (c == BEL) return i + 1;
        if (c == ESC) return i + 1 < t.size() && t[i + 1] == '\\' ? i + 2 : i;
        if (c1At(t, i) == 0x9c) return i + 2;
    }
    return t.size();
}

// Where a CSI's parameters, intermediates and final byte that begin at `i` end; a byte that belongs to
// none ends the sequence before it, where a terminal would drop it.
size_t csiEnd(std::string_view t, size_t i) {
    while (i < t.size() && byteAt(t, i) >= 0x30 && byteAt(t, i) <= 0x3f) ++i;
    while (i < t.size() && byteAt(t, i) >= 0x20 && byteAt(t, i) <= 0x2f) ++i;
    return i < t.size() && byteAt(t, i) >= 0x40 && byteAt(t, i) <= 0x7e ? i + 1 : i;
}

// The C1 controls that open a sequence: CSI, and the control strings DCS, SOS, OSC, PM and APC.
bool opensSequence(unsigned char c1) {
    return c1 == 0x9b || c1 == 0x90 || c1 == 0x98 || c1 == 0x9d || c1 == 0x9e || c1 == 0x9f;
}

// The length of the escape sequence that begins at `i`, or 0 where none does: a CSI ("ESC [" or its C1
// form) with its parameters, a control string (OSC "ESC ]", DCS "ESC P", SOS, PM, APC) up to its
// terminator, or ESC with its intermediates and final byte ("ESC 7", "ESC ( B").
size_t escapeAt(std::string_view t, size_t i) {
    unsigned char kind = c1At(t, i);  // the C1 form of what begins here
    const bool c1 = kind != 0;
    const size_t body = i + 2;
    if (!c1) {
        if (byteAt(t, i) != ESC || i + 1 >= t.size()) return 0;
        const unsigned char next = byteAt(t, i + 1);
        if (next >= 0x40 && next <= 0x5f) {
            kind = static_cast<unsigned char>(next + 0x40);  // "ESC [" is CSI, "ESC ]" OSC, …
        } else if (next >= 0x20 && next <= 0x7e) {
            size_t j = i + 1;
            while (j < t.size() && byteAt(t, j) >= 0x20 && byteAt(t, j) <= 0x2f) ++j;
            return (j < t.size() && byteAt(t, j) >= 0x30 && byteAt(t, j) <= 0x7e ? j + 1 : j) - i;
        } else {
            return 0;
        }
    }
    // A C1 control that opens nothing is a control alone; its ESC form is dropped like any other.
    if (!opensSequence(kind)) return c1 ? 0 : body - i;
    return (kind == 0x9b ? csiEnd(t, body) : controlStringEnd(t, body)) - i;
}

// A control character alone, U+0000-U+001F and U+007F (one byte), U+0080-U+009F (two bytes in UTF-8), as
// a space, whether or not it opens a sequence.
Hidden controlByteAt(std::string_view t, size_t i) {
    const unsigned char c = byteAt(t, i);
    if (c < 0x20 || c == 0x7f) return {1, true};
    if (c1At(t, i) != 0) return {2, true};
    return {};
}

// An escape sequence, dropped whole: "ESC[2J" and "ESC]0;title BEL" leave nothing of themselves behind.
// Else a control character, as a space.
Hidden controlAt(std::string_view t, size_t i) {
    if (size_t n = escapeAt(t, i); n > 0) return {n, false};
    return controlByteAt(t, i);
}

// Whether the byte at `k` is ASCII, or `k` lies outside the text: no letter that a joiner could join.
bool asciiOrEdge(std::string_view t, size_t k) { return k >= t.size() || byteAt(t, k) < 0x80; }

// One of the format characters a drawn name keeps out, or 0 bytes.
Hidden formatAt(std::string_view t, size_t i) {
    const unsigned char a = byteAt(t, i);
    if (a == 0xd8 && i + 1 < t.size() && byteAt(t, i + 1) == 0x9c) return {2, false};  // U+061C
    if (a == 0xc2 && i + 1 < t.size() && byteAt(t, i + 1) == 0xad) return {2, false};  // U+00AD, the soft hyphen
    if (i + 2 >= t.size()) return {};
    const unsigned char b = byteAt(t, i + 1), c = byteAt(t, i + 2);
    if (a == 0xef && b == 0xbb && c == 0xbf) return {3, false};  // U+FEFF, the zero width no-break space
    if (a == 0xe1 && b == 0xa0 && c == 0x8e) return {3, false};  // U+180E, the Mongolian vowel separator
    if (a != 0xe2) return {};
    // U+200B, the zero width space; the direction marks and the embeddings and overrides.
    if (b == 0x80 && (c == 0x8b || c == 0x8e || c == 0x8f || (c >= 0xaa && c <= 0xae))) return {3, false};
    // The zero width non-joiner and joiner (U+200C, U+200D) shape the letters of joining scripts and join
    // emoji, so they stay between two characters beyond ASCII; beside ASCII or at an end they do nothing.
    if (b == 0x80 && (c == 0x8c || c == 0x8d) && (i == 0 || asciiOrEdge(t, i - 1) || asciiOrEdge(t, i + 3)))
        return {3, false};
    if (b == 0x80 && (c == 0xa8 || c == 0xa9)) return {3, true};
    // U+2060-U+206F: the word joiner, invisible operators, isolates and the deprecated format controls.
    if (b == 0x81 && c >= 0xa0 && c <= 0xaf) return {3, false};
    return {};
}

// A control character, or one of the format characters a drawn name keeps out.
Hidden hiddenAt(std::string_view t, size_t i) {
    if (Hidden control = controlAt(t, i); control.bytes > 0) return control;
    return formatAt(t, i);
}

// As hiddenAt, but an escape sequence loses only its control bytes.
Hidden hiddenByteAt(std::string_view t, size_t i) {
    if (Hidden control = controlByteAt(t, i); control.bytes > 0) return control;
    return formatAt(t, i);
}

bool blank(std::string_view t) { return t.find_first_not_of(' ') == std::string_view::npos; }

// `text` with every sequence `at` finds dropped, or replaced by one space.
template <typename At>
std::string replaced(std::string_view text, At at) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Hidden h = at(text, i);
        if (h.bytes == 0) {
            out += text[i++];
            continue;
        }
        if (h.space) out += ' ';
        i += h.bytes;
    }
    return out;
}

}  // namespace

std::string withoutControls(std::string_view text) { return replaced(text, controlAt); }

bool shownAsIs(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) continue;  // printable ASCII, most of every name: no call per byte
        if (hiddenAt(text, i).bytes > 0) return false;
    }
    return true;
}

std::string shownName(std::string_view text) {
    if (shownAsIs(text)) return std::string(text);
    std::string shown = replaced(text, hiddenAt);
    // A name made of nothing but escape sequences would show as no name at all, and a row without one
    // cannot be told apart, found or knowingly quit: the printable bytes inside the sequences stand in.
    if (blank(shown) && !blank(text)) {
        std::string bare = replaced(text, hiddenByteAt);
        if (!blank(bare)) return bare;
    }
    return shown;
}

}  // namespace vt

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

// A control character: U+0000-U+001F and U+007F (one byte), U+0080-U+009F (two bytes in UTF-8).
Hidden controlAt(std::string_view t, size_t i) {
    const unsigned char c = byteAt(t, i);
    if (c < 0x20 || c == 0x7f) return {1, true};
    if (c == 0xc2 && i + 1 < t.size() && byteAt(t, i + 1) >= 0x80 && byteAt(t, i + 1) <= 0x9f) return {2, true};
    return {};
}

// A control character, or one of the format characters a drawn name keeps out.
Hidden hiddenAt(std::string_view t, size_t i) {
    if (Hidden control = controlAt(t, i); control.bytes > 0) return control;
    if (byteAt(t, i) == 0xd8 && i + 1 < t.size() && byteAt(t, i + 1) == 0x9c) return {2, false};  // U+061C
    if (byteAt(t, i) != 0xe2 || i + 2 >= t.size()) return {};
    const unsigned char b = byteAt(t, i + 1), c = byteAt(t, i + 2);
    if (b == 0x80 && (c == 0x8e || c == 0x8f || (c >= 0xaa && c <= 0xae))) return {3, false};
    if (b == 0x80 && (c == 0xa8 || c == 0xa9)) return {3, true};
    if (b == 0x81 && c >= 0xa6 && c <= 0xa9) return {3, false};
    return {};
}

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
    return shownAsIs(text) ? std::string(text) : replaced(text, hiddenAt);
}

}  // namespace vt

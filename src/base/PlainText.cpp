#include "base/PlainText.h"

namespace vt {

std::string withoutControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            out += ' ';
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            out += ' ';  // the two bytes of a C1 control in UTF-8
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

// What one UTF-8 sequence at `i` of the format characters turns into: how many bytes it takes and whether
// a space stands for it; 0 bytes when it is none of them.
struct Format {
    size_t bytes = 0;
    bool space = false;
};

Format formatAt(std::string_view t, size_t i) {
    auto at = [&](size_t k) { return static_cast<unsigned char>(t[k]); };
    if (at(i) == 0xd8 && i + 1 < t.size() && at(i + 1) == 0x9c) return {2, false};  // U+061C
    if (at(i) != 0xe2 || i + 2 >= t.size()) return {};
    const unsigned char b = at(i + 1), c = at(i + 2);
    if (b == 0x80 && (c == 0x8e || c == 0x8f || (c >= 0xaa && c <= 0xae))) return {3, false};
    if (b == 0x80 && (c == 0xa8 || c == 0xa9)) return {3, true};
    if (b == 0x81 && c >= 0xa6 && c <= 0xa9) return {3, false};
    return {};
}

}  // namespace

bool shownAsIs(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return false;
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9f)
            return false;
        if ((c == 0xd8 || c == 0xe2) && formatAt(text, i).bytes > 0) return false;
    }
    return true;
}

std::string shownName(std::string_view text) {
    if (shownAsIs(text)) return std::string(text);
    const std::string plain = withoutControls(text);
    std::string out;
    out.reserve(plain.size());
    for (size_t i = 0; i < plain.size();) {
        const Format f = formatAt(plain, i);
        if (f.bytes == 0) {
            out += plain[i++];
            continue;
        }
        if (f.space) out += ' ';
        i += f.bytes;
    }
    return out;
}

}  // namespace vt

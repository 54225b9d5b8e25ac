// Names of any script in sentences of English: which names need setting apart, and setting them apart.
#include <cstdint>

#include "fmt/Fmt.h"

namespace vt::Fmt {

namespace {

// A left-to-right mark, then the first-strong isolate: the isolate lays the name out in its own direction
// inside the sentence; the mark keeps a sentence that begins with the name running left to right where the
// text's direction is judged by its first letter without looking past isolates (notification servers).
constexpr std::string_view opening = "\u200E\u2068", closing = "\u2069";

// Letters of the scripts written right to left (Hebrew, Arabic, Syriac, Thaana, N'Ko and their kin, the
// Arabic presentation forms, and the right-to-left scripts beyond the first plane), the Arabic digits, and
// the marks that steer the direction of what follows them.
bool turnsDirection(uint32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The code points of `text` in turn, as far as they are well formed; a stray byte counts as nothing.
template <class Visit>
bool anyCodePoint(std::string_view text, Visit visit) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            ++i;
            continue;
        }
        uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (visit(c)) return true;
        i += length;
    }
    return false;
}

}  // namespace

std::string isolated(std::string_view name) {
    if (!anyCodePoint(name, turnsDirection)) return std::string(name);
    std::string out;
    out.reserve(opening.size() + name.size() + closing.size());
    out.append(opening).append(name).append(closing);
    return out;
}

std::string withoutIsolates(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with(opening)) {
            i += opening.size();
            continue;
        }
        if (rest.starts_with(closing)) {
            i += closing.size();
            continue;
        }
        out += text[i++];
    }
    return out;
}

}  // namespace vt::Fmt

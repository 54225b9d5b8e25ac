#include "sampler/linux/WinePrograms.h"

#include <cstdint>
#include <optional>

#include "base/Files.h"

namespace vt::WinePrograms {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Lower case, backslashes for slashes, one backslash for several.
std::string compared(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/') c = '\\';
        if (c == '\\' && !out.empty() && out.back() == '\\') continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    }
    return out;
}

std::string_view fileName(std::string_view path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Whether a command's word starts start.exe, which opens what it is given the way Explorer would.
bool isStart(std::string_view word) {
    const std::string name = lowered(fileName(word));
    return name == "start" || name == "start.exe";
}

// Little-endian fields of a shortcut's bytes, absent past their end.
std::optional<uint32_t> field32(std::string_view bytes, size_t at) {
    if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

std::optional<uint16_t> field16(std::string_view bytes, size_t at) {
    if (at > bytes.size() || bytes.size() - at < 2) return std::nullopt;
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// A NUL-ended string of the shortcut within [at, end): UTF-16 when `wide`, else the ANSI code page, read
// as Latin-1 (a path in any other one matches no process's, which is the safe way to be wrong).
std::optional<std::string> text(std::string_view bytes, size_t at, size_t end, bool wide) {
    std::string out;
    if (!wide) {
        for (size_t i = at; i < end; ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c == 0) return out;
            appendUtf8(out, c);
        }
        return std::nullopt;
    }
    for (size_t i = at; i + 1 < end; i += 2) {
        uint32_t c = *field16(bytes, i);
        if (c == 0) return out;
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < end) {
            const uint32_t low = *field16(bytes, i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        appendUtf8(out, c);
    }
    return std::nullopt;
}

}  // namespace

std::string windowsPath(std::string_view path) {
    if (path.size() < 3 || !isLetter(path[0]) || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return "";
    return compared(path);
}

std::string fromUnix(std::string_view path) {
    // A prefix's drives: its dosdevices folder links each letter to a folder, drive_c among them.
    if (size_t at = path.rfind("/dosdevices/"); at != std::string_view::npos) {
        const std::string_view rest = path.substr(at + 12);
        if (rest.size() >= 2 && isLetter(rest[0]) && rest[1] == ':' && (rest.size() == 2 || rest[2] == '/'))
            return compared(std::string(rest.substr(0, 2)) + "\\" + std::string(rest.substr(std::min<size_t>(3, rest.size()))));
    }
    if (size_t at = path.rfind("/drive_c/"); at != std::string_view::npos)
        return compared("c:\\" + std::string(path.substr(at + 9)));
    return "";
}

std::string shortcutTarget(std::string_view bytes) {
    // The shell link format: a 76-byte header with the class ID of shell links, then the item ID list
    // when the flags say so, then the link information that holds the local path.
    static constexpr unsigned char kClass[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    if (field32(bytes, 0) != 0x4Cu || bytes.size() < 0x4C) return "";
    for (size_t i = 0; i < 16; ++i)
        if (static_cast<unsigned char>(bytes[4 + i]) != kClass[i]) return "";
    const uint32_t flags = *field32(bytes, 0x14);
    size_t at = 0x4C;
    if (flags & 0x1) {  // HasLinkTargetIDList
        auto size = field16(bytes, at);
        if (!size) return "";
        at += 2 + *size;
    }
    if (!(flags & 0x2)) return "";  // HasLinkInfo
    auto size = field32(bytes, at), header = field32(bytes, at + 4), infoFlags = field32(bytes, at + 8);
    if (!size || !header || !infoFlags || *size < 0x1C || *size > bytes.size() - at || !(*infoFlags & 0x1)) return "";
    const size_t end = at + *size;
    const bool wide = *header >= 0x24;
    auto base = field32(bytes, at + (wide ? 28 : 16)), suffix = field32(bytes, at + (wide ? 32 : 24));
    if (!base || !suffix || *base == 0 || *base >= *size || *suffix >= *size) return "";
    auto path = text(bytes, at + *base, end, wide);
    auto rest = *suffix == 0 ? std::optional<std::string>("") : text(bytes, at + *suffix, end, wide);
    if (!path || !rest) return "";
    return windowsPath(*path + *rest);
}

std::string commandRuns(const std::vector<std::string>& args, std::string_view folder) {
    if (args.empty()) return "";
    auto named = [&](const std::string& word) {
        // A field code ("%f") stands for whatever the launch passes.
        if (word.size() == 2 && word.front() == '%') return std::string();
        if (std::string w = windowsPath(word); !w.empty()) return w;
        if (!word.empty() && word.front() == '/') return fromUnix(word);
        if (!folder.empty() && folder.front() == '/') return fromUnix(std::string(folder) + "/" + word);
        return std::string();
    };
    if (!isStart(args[0])) return named(args[0]);
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string option = lowered(args[i]);
        if (option == "/unix") {
            if (i + 1 == args.size()) return "";
            const std::string& file = args[i + 1];
            if (!endsWith(lowered(file), ".lnk")) return fromUnix(file);
            auto bytes = readRegularFile(file, 64 << 10);
            return bytes ? shortcutTarget(*bytes) : "";
        }
        if (option == "/d" || option == "/node" || option == "/progidopen") {  // options that take a value
            ++i;
            continue;
        }
        if (!option.empty() && option.front() == '/') continue;
        return named(args[i]);
    }
    return "";
}

std::string programName(std::string_view argv0) {
    if (windowsPath(argv0).empty()) return "";
    return std::string(fileName(argv0));
}

}  // namespace vt::WinePrograms

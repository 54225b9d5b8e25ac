#include "support/TestFonts.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace vt::test {
namespace {

// Font files by path; a glob's "*" also spans folders.
const std::vector<std::string_view> bareFonts = {
    "*/DejaVuSans.ttf",     "*/DejaVuSans-Bold.ttf",  "*/DejaVuSansMono.ttf",
    "*/DejaVuSansMono-Bold.ttf", "*/DejaVuSerif.ttf", "*/DejaVuSerif-Bold.ttf",
};
// Where Debian's desktop font packages put their files: fonts-noto-core, -mono and -color-emoji
// (truetype/noto), fonts-noto-cjk (opentype/noto), fonts-droid-fallback, fonts-dejavu (core and extra),
// fonts-liberation and fonts-urw-base35.
const std::vector<std::string_view> desktopFonts = {
    "*/truetype/noto/*",       "*/opentype/noto/*",       "*/truetype/droid/*",
    "*/truetype/dejavu/*",     "*/truetype/liberation/*", "*/urw-base35/*",
};

std::string xmlEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "test fonts: %s\n", what.c_str());
    std::exit(2);
}

}  // namespace

FontSet fontSetFromEnvironment() {
    const char* v = std::getenv("VT_TEST_FONTS");
    const std::string_view value = v ? v : "";
    if (value.empty() || value == "bare") return FontSet::bare;
    if (value == "desktop") return FontSet::desktop;
    fail("VT_TEST_FONTS=" + std::string(value) + " names no font set (bare or desktop)");
}

void pinFonts(FontSet set, const std::string& folder) {
    // The configuration in force now: the caller's own file, or the system's.
    const char* current = std::getenv("FONTCONFIG_FILE");
    const std::string base = current && *current ? current : "/etc/fonts/fonts.conf";
    std::string conf =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        "  <include ignore_missing=\"no\">" + xmlEscaped(base) + "</include>\n"
        "  <selectfont>\n    <acceptfont>\n";
    for (std::string_view glob : set == FontSet::bare ? bareFonts : desktopFonts)
        conf += "      <glob>" + xmlEscaped(glob) + "</glob>\n";
    // Accepted files win over rejected ones. Folders pass the same globs on the way down to their fonts,
    // so only what has an extension, a font file, is rejected.
    conf += "    </acceptfont>\n    <rejectfont><glob>*.*</glob></rejectfont>\n  </selectfont>\n</fontconfig>\n";
    const std::string path = folder + "/fonts.conf";
    std::ofstream out(path);
    out << conf;
    out.close();
    if (!out) fail("cannot write " + path);
    ::setenv("FONTCONFIG_FILE", path.c_str(), 1);
}

}  // namespace vt::test

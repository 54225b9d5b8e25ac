/*
 * Checks how programs run under Wine are recognised, whether named by a Windows path, a Unix path
 * inside a prefix, a shortcut file or a command line. The first test covers the path forms, the
 * second the shortcut's bytes, and the third whole commands, which draw on both. Results are
 * lower-case Windows paths, so the same program compares equal however it was started, and an
 * empty string means that nothing was recognised.
 */
#include "sampler/linux/WinePrograms.h"

#include <gtest/gtest.h>

#include "WineShortcut.h"
#include "support/TestSupport.h"

namespace vt {

// In this table a path is either a Windows one or a Unix one inside a prefix, never both. Slashes
// turn into single backslashes, so d:/Games//Game.EXE becomes d:\games\game.exe, while programName
// keeps the case for display.
TEST(WinePrograms, PathsAreComparedAsWindowsComparesThem) {
    struct Case {
        const char* path;
        const char* windows;  // windowsPath
        const char* unix;     // fromUnix
        const char* name;     // programName
    } const cases[] = {
        {"C:\\Program Files\\AppOne\\appone.exe", "c:\\program files\\appone\\appone.exe", "", "appone.exe"},
        {"d:/Games//Game.EXE", "d:\\games\\game.exe", "", "Game.EXE"},
        {"/home/u/.wine/drive_c/Program Files/AppOne/AppOne.exe", "", "c:\\program files\\appone\\appone.exe", ""},
        {"/home/u/.wine/dosdevices/z:/home/u/x.exe", "", "z:\\home\\u\\x.exe", ""},
        {"/home/u/.wine/dosdevices/c:", "", "c:\\", ""},
        {"/usr/bin/wine64-preloader", "", "", ""},
        {"appone.exe", "", "", ""},
        {"C:", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WinePrograms::windowsPath(c.path), c.windows) << c.path;
        EXPECT_EQ(WinePrograms::fromUnix(c.path), c.unix) << c.path;
        EXPECT_EQ(WinePrograms::programName(c.path), c.name) << c.path;
    }
}

TEST(WinePrograms, AShortcutsTargetFromItsLinkInformation) {
    const std::string saved = test::wineShortcut("C:\\Program Files\\AppOne\\appone.exe");
    EXPECT_EQ(WinePrograms::shortcutTarget(saved), "c:\\program files\\appone\\appone.exe");
    // Windows saves the path in UTF-16 too, where the link information's header is 0x24 bytes or more.
    std::string wide = saved;
    // Where the link information starts: after the 0x4C byte header and the item list with its
    // length and end mark, at byte 100.
    const size_t info = 0x4C + 2 + 20 + 2;
    // Writes little-endian over bytes already there and never lengthens the string.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) wide[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
    };
    const uint32_t size = static_cast<uint32_t>(wide.size() - info);
    const std::u16string path = u"C:\\Spiele\\Über.exe";
    put32(info + 4, 0x24);
    // Offsets count from the start of the link information, so its old size is where the appended
    // path will begin. The path has 18 characters and a terminator, 38 bytes in UTF-16, and the
    // empty suffix follows it at size + 38.
    put32(info + 28, size);
    put32(info + 32, size + static_cast<uint32_t>(path.size() + 1) * 2);
    for (char16_t c : path + u'\0') wide += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    wide += {'\0', '\0'};
    // Set last, since the size has to cover the 40 bytes just appended.
    put32(info, static_cast<uint32_t>(wide.size() - info));
    // The UTF-16 path is preferred to the narrow one. Only ASCII letters are lowered, so Ü stays.
    EXPECT_EQ(WinePrograms::shortcutTarget(wide), "c:\\spiele\\Über.exe");
    // Anything less is no shortcut, and reading it never runs past its end.
    for (size_t n = 0; n < saved.size(); ++n) EXPECT_EQ(WinePrograms::shortcutTarget(saved.substr(0, n)), "") << n;
    // Long enough for a header, so it has to be refused for its content and not its length.
    EXPECT_EQ(WinePrograms::shortcutTarget(std::string(200, '\xFF')), "");
}

// The launcher start is seen through to what it opens: its switches are skipped in either case,
// and /d together with its folder. A bare apptwo.exe needs the working folder to become a full
// path.
TEST(WinePrograms, WhatAWineCommandRuns) {
    test::TempDir dir;
    const std::string link = dir.write("Start Menu/AppOne.lnk", test::wineShortcut("C:\\Program Files\\AppOne\\appone.exe"));
    dir.write("Start Menu/notes.txt", "not a shortcut");
    struct Case {
        std::vector<std::string> args;
        std::string folder, runs;
    } const cases[] = {
        {{"C:\\windows\\command\\start.exe", "/Unix", link}, "", "c:\\program files\\appone\\appone.exe"},
        {{"start", "/wait", "/d", "C:\\x", "/unix", link}, "", "c:\\program files\\appone\\appone.exe"},
        {{"start.exe", "/Unix", "/home/u/.wine/drive_c/Tools/tool.exe"}, "", "c:\\tools\\tool.exe"},
        {{"start", "/ProgIDOpen", "txtfile", "%f"}, "/home/u/.wine/drive_c", ""},
        {{"start.exe", "/Unix", dir / "Start Menu/missing.lnk"}, "", ""},
        {{"start.exe", "/Unix", dir / "Start Menu/notes.txt"}, "", ""},
        {{"C:\\Program Files\\AppTwo\\apptwo.exe", "--safe"}, "", "c:\\program files\\apptwo\\apptwo.exe"},
        {{"/home/u/.wine/drive_c/Program Files/AppTwo/apptwo.exe"}, "", "c:\\program files\\apptwo\\apptwo.exe"},
        {{"apptwo.exe"}, "/home/u/.wine/dosdevices/c:/Program Files/AppTwo", "c:\\program files\\apptwo\\apptwo.exe"},
        {{"apptwo.exe"}, "", ""},
        {{"notepad"}, "", ""},
        {{}, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WinePrograms::commandRuns(c.args, c.folder), c.runs) << (c.args.empty() ? "" : c.args.back());
}

}  // namespace vt

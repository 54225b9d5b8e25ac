#pragma once
// Windows shortcuts (.lnk) and desktop entries as Wine writes them when an installer puts a program in
// the Start menu: the shortcut holds the program's path in its link information (after an item ID list),
// and the entry has start.exe open the shortcut, every backslash and blank escaped for the Exec line.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "InstallTree.h"

namespace vt::test {

// The bytes of a shortcut to the Windows path `target` ("C:\Program Files\AppOne\appone.exe"), laid out
// as Wine's shell link saves one: header, item ID list, link information with a volume ID and the local
// path in the ANSI code page.
inline std::string wineShortcut(std::string_view target) {
    auto u16 = [](std::string& out, uint16_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    };
    auto u32 = [&](std::string& out, uint32_t v) {
        u16(out, static_cast<uint16_t>(v & 0xFFFF));
        u16(out, static_cast<uint16_t>(v >> 16));
    };
    std::string out;
    u32(out, 0x4C);
    static constexpr unsigned char kClass[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    out.append(reinterpret_cast<const char*>(kClass), 16);
    u32(out, 0x1 | 0x2 | 0x80);  // an item ID list, link information, Unicode strings
    out.append(0x4C - out.size(), '\0');  // attributes, times, size, icon, show command, hot key: none
    // An item ID list of one item (its bytes say nothing here), then the list's end.
    const std::string item("\x14\x00\x1F\x50\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00\x2B\x30\x30\x9D", 20);
    u16(out, static_cast<uint16_t>(item.size() + 2));
    out += item;
    u16(out, 0);
    // The link information: its header, a volume ID with an empty label, the local path, an empty suffix.
    const uint32_t header = 0x1C, volume = 0x11;
    const uint32_t local = header + volume, suffix = local + static_cast<uint32_t>(target.size()) + 1;
    std::string info;
    u32(info, suffix + 1);
    u32(info, header);
    u32(info, 0x1);  // a volume ID and a local path
    u32(info, header);
    u32(info, local);
    u32(info, 0);
    u32(info, suffix);
    u32(info, volume);
    u32(info, 3);  // a fixed drive
    u32(info, 0x12345678);
    u32(info, 0x10);
    info.push_back('\0');
    info.append(target);
    info.push_back('\0');
    info.push_back('\0');
    return out + info;
}

// `text` escaped as Wine escapes a path for an entry's Exec line: a backslash as four, a blank after two.
inline std::string wineEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\\\\\";
        else if (c == ' ') out += "\\\\ ";
        else out.push_back(c);
    }
    return out;
}

// In `tree`: a Wine prefix, home/.wine, where an installer put the Windows program `target` in the
// Start menu as `name`, and the entry Wine wrote for its shortcut in home/.local/share/applications; the
// entry's path.
inline std::string wineMenuEntry(const InstallTree& tree, const std::string& name, const std::string& target) {
    const std::string prefix = tree / "home/.wine";
    std::error_code ec;
    std::filesystem::create_directories(prefix + "/dosdevices", ec);
    std::filesystem::create_symlink("../drive_c", prefix + "/dosdevices/c:", ec);
    const std::string menu = "/Microsoft/Windows/Start Menu/Programs/" + name + ".lnk";
    tree.file("home/.wine/drive_c/ProgramData" + menu, wineShortcut(target));
    const std::string lnk = prefix + "/dosdevices/c:/ProgramData" + menu;
    const std::string folder = target.substr(0, target.rfind('\\'));
    return tree.file("home/.local/share/applications/wine/Programs/" + name + ".desktop",
                     "[Desktop Entry]\nName=" + name + "\nExec=env WINEPREFIX=\"" + prefix + "\" wine " +
                         wineEscaped("C:\\windows\\command\\start.exe") + " /Unix " + wineEscaped(lnk) +
                         "\nType=Application\nStartupNotify=true\nPath=" + prefix + "/dosdevices/c:/" +
                         folder.substr(3) + "\nIcon=1A2B_" + name + ".0\nStartupWMClass=" +
                         target.substr(target.rfind('\\') + 1) + "\n");
}

}  // namespace vt::test

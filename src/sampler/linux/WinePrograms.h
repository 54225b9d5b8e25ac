#pragma once
// The Windows programs Wine runs. Every Windows program is a process of Wine's loader (wine64-preloader)
// whose first argument is the program's Windows path, and every desktop entry Wine writes starts the same
// `wine`, most through start.exe and a shortcut: neither the program nor the folder says which app runs.
// A process is an entry's only when the Windows program it runs is the one the entry starts, compared as
// Windows compares paths, without regard to case ("c:\program files\appone\appone.exe").
#include <string>
#include <string_view>
#include <vector>

namespace vt::WinePrograms {

// A Windows path with its drive ("C:\Program Files\x.exe", "c:/x.exe") in the form compared; "" for any
// other text.
std::string windowsPath(std::string_view path);
// The Windows path of a file of a Wine prefix given by its Unix path (".../drive_c/Program Files/x.exe",
// ".../dosdevices/d:/x.exe"), in that form; "" for a path outside a prefix's drives.
std::string fromUnix(std::string_view path);
// The program a Windows shortcut (the bytes of a .lnk file) points to, from its link information, in
// that form; "" when the bytes are no shortcut or it names no local path.
std::string shortcutTarget(std::string_view bytes);
// What the arguments of a Wine command (those after `wine`) have Wine run, in that form: the program
// they name (a relative one found in `folder`, the entry's Path=), or the target of the shortcut that
// start.exe /Unix opens; "" where that cannot be made certain.
std::string commandRuns(const std::vector<std::string>& args, std::string_view folder);
// The file name of the Windows program a Wine process runs, from its first argument ("appone.exe");
// "" when that is no Windows path.
std::string programName(std::string_view argv0);

}  // namespace vt::WinePrograms

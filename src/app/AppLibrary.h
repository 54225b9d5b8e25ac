#pragma once
// The application mode lives in a library of its own (the sampler, and the window, the tray and Qt as they
// come), so that `vantory --statusline` and `vantory --mcp`, which run from the core alone, start without
// mapping any of it. The executable loads that library only when it starts the application. It looks for
// the one file name beside the executable (the build tree) and then in ../lib/vantory (an installed
// layout), both found from the executable's own path in /proc/self/exe: never from the environment or the
// current folder, so no other file can stand in for it.
#include <string>
#include <vector>

namespace vt::AppLibrary {

inline constexpr const char* kFileName = "libvantory-app.so";
// The library's one exported function: `int vantory_application_main(int argc, char** argv)`.
inline constexpr const char* kEntry = "vantory_application_main";
using Entry = int (*)(int argc, char** argv);

// Where the library may be, first match wins, for an executable at the absolute path `exe`.
std::vector<std::string> candidates(const std::string& exe);

// Loads the library and runs the application with the program's arguments; its exit status. When no
// library can be loaded, says why on standard error and returns 1.
int run(int argc, char** argv);

}  // namespace vt::AppLibrary

#pragma once
// Reading the mark of a launch that must not open the window (control/HiddenLaunch.h names it, for the
// autostart entry and the --mcp launcher alike): whether this process carries it, and taking it out of
// the environment so nothing this process starts inherits it.
#include <cstdlib>
#include <string>

#include "control/HiddenLaunch.h"

namespace vt::launchMarker {

// Whether this process was started with the mark.
inline bool present() {
    const char* v = std::getenv(std::string(hiddenLaunch::variable).c_str());
    return v && hiddenLaunch::value == v;
}

// Reads the mark and removes it from the environment. Call once at launch, before any other thread runs
// (the environment is not thread-safe).
inline bool take() {
    bool was = present();
    ::unsetenv(std::string(hiddenLaunch::variable).c_str());
    return was;
}

}  // namespace vt::launchMarker

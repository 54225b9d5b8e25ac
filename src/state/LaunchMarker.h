#pragma once
// How the application knows it was started by the desktop at login rather than by the person: the
// autostart entry runs it as
//     env VANTORY_STARTED_AT_LOGIN=1 "<executable>"
// (an environment variable, because the program takes no arguments besides --mcp and --statusline, and
// desktop-specific keys of the entry are not honoured by every session). This header is the one place
// that names the marker: the autostart entry writes it, the shell reads it once at launch.
#include <cstdlib>
#include <cstring>

namespace vt::launchMarker {

inline constexpr const char* variable = "VANTORY_STARTED_AT_LOGIN";
inline constexpr const char* value = "1";

// Whether this process was started with the marker.
inline bool present() {
    const char* v = std::getenv(variable);
    return v && std::strcmp(v, value) == 0;
}

// Reads the marker and removes it from the environment, so nothing this process starts inherits it.
// Call once at launch, before any other thread runs (the environment is not thread-safe).
inline bool take() {
    bool was = present();
    ::unsetenv(variable);
    return was;
}

}  // namespace vt::launchMarker

#pragma once
// The mark of a launch that must not open the window: one by the desktop at login, and one by the --mcp
// mode when an agent's call finds the application not running. Either way the application starts in
// the tray only, until the person opens it. It is an environment variable, so the autostart entry can
// set it in its Exec line (`env VANTORY_STARTED_AT_LOGIN=1 "<executable>"`) and no argument besides the
// two modes is ever needed; the application takes it out of its environment at launch, so nothing it
// starts inherits it.
#include <string_view>

namespace vt::hiddenLaunch {

inline constexpr std::string_view variable = "VANTORY_STARTED_AT_LOGIN";
inline constexpr std::string_view value = "1";

}  // namespace vt::hiddenLaunch

#pragma once
// The argument that starts the application without opening its window: the autostart entry passes it at
// login, and the --mcp mode passes it when an agent's call finds the application not running. The
// application then lives in the tray until the person opens it.
#include <string_view>

namespace vt {

inline constexpr std::string_view kHiddenLaunchArgument = "--hidden";

}  // namespace vt

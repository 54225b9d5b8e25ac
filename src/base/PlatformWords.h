#pragma once
// The words a text uses for the platform it runs on. Texts that would name the Mac, its system or its
// desktop take them from here, so the Linux build never tells the user something false about their
// machine. Stored names and JSON keys never come from this table.
#include <string_view>

namespace vt::platform {

inline constexpr std::string_view computer = "computer";                // "Mac"
inline constexpr std::string_view Computer = "Computer";                // "Mac" at the start of a sentence
inline constexpr std::string_view system = "Linux";                     // "macOS"
inline constexpr std::string_view fileManager = "file manager";         // "Finder"
inline constexpr std::string_view taskBar = "task bar";                 // "Dock"
inline constexpr std::string_view systemSettings = "system settings";   // "System Settings"
inline constexpr std::string_view systemServices = "System services";   // the row "macOS system services"
inline constexpr std::string_view menuBar = "tray";                     // "menu bar", where the items live
inline constexpr std::string_view MenuBar = "Tray";                     // "Menu bar" as a title
inline constexpr std::string_view startupDisk = "system disk";          // "startup disk"
inline constexpr std::string_view StartupDisk = "System disk";          // "Startup disk" as a title
inline constexpr std::string_view followSystem = "System";              // "Match Mac": the desktop's light or dark

}  // namespace vt::platform

#pragma once
// Whether the session has somewhere to put tray items, and how dark that place is. Qt decides
// once per process whether to export items over D-Bus, at its first look, so the program looks for
// a host itself and only then lets Qt make items: an item made before the panel started would be
// exported the old way, or not at all.
#include <cstdint>
#include <optional>
#include <vector>

namespace vt::ui::TrayHost {

// A StatusNotifierWatcher on the session bus that reports a registered host. Asks with a deadline.
bool statusNotifierHost();
// An XEmbed tray: an owner of the X selection _NET_SYSTEM_TRAY_S<screen> (X11 sessions only). The X
// look-ups run on the main thread, over the application's own X connection.
bool xembedTray();
bool present();

// The shade an XEmbed tray reports through the _NET_SYSTEM_TRAY_COLORS property of its selection owner:
// the foreground colour it wants icons drawn in (red, green, blue, 0-65535) comes first, and a light
// foreground means a dark panel. Absent without a tray, the property or a foreground.
std::optional<bool> xembedTrayDark();
std::optional<bool> darkFromTrayColours(const std::vector<uint32_t>& colours);

}  // namespace vt::ui::TrayHost

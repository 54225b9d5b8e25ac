#pragma once
// Whether the session has somewhere to put tray items, and how dark that place probably is. Qt decides
// once per process whether to export items over D-Bus, at its first look, so the program looks for
// a host itself and only then lets Qt make items: an item made before the panel started would be
// exported the old way, or not at all.
#include <QString>

namespace vt::ui::TrayHost {

// A StatusNotifierWatcher on the session bus that reports a registered host. Asks with a deadline.
bool statusNotifierHost();
// An XEmbed tray: an owner of the X selection _NET_SYSTEM_TRAY_S<screen> (X11 sessions only).
bool xembedTray();
bool present();

// Whether the tray's panel is dark, from the desktop's name (XDG_CURRENT_DESKTOP) and the lightness
// (0–255) of the desktop palette's window colour. GNOME's top bar is dark whatever the theme; elsewhere
// the panel follows the theme.
bool looksDark(const QString& desktop, int windowLightness);
bool looksDark();

}  // namespace vt::ui::TrayHost

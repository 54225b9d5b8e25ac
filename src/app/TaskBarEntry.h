#pragma once
// Whether the main window has an entry in the desktop's task bar. On X11 a window leaves the task bar
// with the window state _NET_WM_STATE_SKIP_TASKBAR: set on the window itself while it is unmapped (the
// window manager reads it when the window is mapped, and may drop it when the window is withdrawn, so it
// is set again before every show), and asked of the window manager with a client message while it is
// mapped. Where no window manager runs, the property is ours to write at any time. Other platforms
// (Wayland) have no such state: nothing happens there.
class QWidget;

namespace vt::TaskBarEntry {

// Applies `shown` to the top-level `window` (its native window is created if needed). False where the
// platform has no such state.
bool apply(QWidget* window, bool shown);

}  // namespace vt::TaskBarEntry

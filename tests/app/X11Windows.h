#pragma once
// A test's own X client: finds a program's top-level window by its title on a private display and reads
// what the window system knows about it, or closes it as a window manager's close button would.
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt::test {

class X11Windows {
public:
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };

    explicit X11Windows(const std::string& display);
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;
    bool ok() const { return c_ != nullptr; }

    // The largest top-level window whose title is `title`, not counting 1 × 1 helpers.
    std::optional<xcb_window_t> find(const std::string& title);
    bool mapped(xcb_window_t w);
    std::optional<Geometry> geometry(xcb_window_t w);
    // The atom names in the window's _NET_WM_STATE.
    std::vector<std::string> states(xcb_window_t w);
    // The sizes of the icons the window gives the task bar and the window switcher (_NET_WM_ICON).
    std::vector<std::pair<int, int>> iconSizes(xcb_window_t w);
    // Sends WM_DELETE_WINDOW, as a close button does.
    void close(xcb_window_t w);
    // Maps a plain window of another client at `g` on top of the others, as another program's window
    // would lie over the program's; `remove` takes it away again.
    xcb_window_t cover(const Geometry& g);
    void remove(xcb_window_t w);
    // Gives the window the keyboard, as a window manager does when the person clicks it, and types one
    // key there: `keysym` (an X keysym, such as 0xff1b for Escape or '1') with the modifiers of
    // `state` held (XCB_MOD_MASK_CONTROL, XCB_MOD_MASK_SHIFT). False when no key of the keyboard gives
    // that keysym.
    bool key(xcb_window_t w, uint32_t keysym, uint16_t state = 0);
    // Owns the screen's XEmbed tray selection, as a tray host does, for as long as this client lives:
    // a program started after it has a tray, so closing its window closes it (else only minimises it).
    void holdTraySelection();

private:
    xcb_atom_t atom(const char* name);
    std::string text(xcb_window_t w, xcb_atom_t property, xcb_atom_t type);

    xcb_connection_t* c_ = nullptr;
    int screen_ = 0;
    xcb_window_t root_ = 0;
};

}  // namespace vt::test

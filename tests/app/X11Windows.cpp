/*
 * Talks to an X server over its own xcb connection, so a test sees another program's windows from
 * outside. The constructor connects and finds the root window; if that fails, c_ stays null, ok()
 * returns false and no other method may be called. A test usually gets a window id from find() and
 * passes it to the other methods. Queries send a request and block for its reply, with a missing
 * reply becoming an empty or false result. Methods that only act end in xcb_flush, because xcb
 * buffers requests and nothing else would push them out.
 */
#include "X11Windows.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace vt::test {
namespace {
// xcb hands out replies allocated with malloc, so they are released with free, not delete. A null
// reply is fine, as unique_ptr then skips the deleter.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
}

X11Windows::X11Windows(const std::string& display) {
    c_ = xcb_connect(display.c_str(), &screen_);
    // xcb_connect returns a non-null object even on failure, and that object must still be
    // disconnected to be released.
    if (xcb_connection_has_error(c_)) {
        xcb_disconnect(c_);
        c_ = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    // screen_ was filled in from the display string: ":5.1" gives 1, so the iterator steps once to
    // the second screen.
    for (int i = 0; i < screen_; ++i) xcb_screen_next(&it);
    root_ = it.data->root;
}

X11Windows::~X11Windows() {
    // Disconnecting also makes the server destroy the windows this client made, which ends any
    // cover and the tray selection.
    if (c_) xcb_disconnect(c_);
}

xcb_atom_t X11Windows::atom(const char* name) {
    // The 0 (only_if_exists) creates an unknown name, so XCB_ATOM_NONE comes back only when there
    // is no reply.
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr), &std::free);
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string X11Windows::text(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    // The length counts 4-byte units, so at most 1024 bytes of the text are read.
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, type, 0, 256), nullptr),
                                      &std::free);
    if (!r || r->type != type) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<size_t>(xcb_get_property_value_length(r.get())));
}

std::vector<std::pair<int, int>> X11Windows::iconSizes(xcb_window_t w) {
    // Width, height and that many pixels, one icon after another; a 512-pixel icon alone takes a megabyte.
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 0, 1u << 22), nullptr),
        &std::free);
    std::vector<std::pair<int, int>> sizes;
    if (!r || r->type != XCB_ATOM_CARDINAL || r->format != 32) return sizes;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    const size_t n = static_cast<size_t>(xcb_get_property_value_length(r.get())) / 4;
    for (size_t at = 0; at + 2 <= n;) {
        const size_t width = data[at], height = data[at + 1];
        // Stops at an empty or cut-off icon, keeping the sizes found so far. A 16 × 16 icon takes
        // 2 + 256 = 258 values, so the next one starts at index 258.
        if (width == 0 || height == 0 || at + 2 + width * height > n) break;
        sizes.emplace_back(int(width), int(height));
        at += 2 + width * height;
    }
    return sizes;
}

std::optional<xcb_window_t> X11Windows::find(const std::string& title) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr), &std::free);
    if (!tree) return std::nullopt;
    const xcb_atom_t netName = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");
    std::optional<xcb_window_t> best;
    int bestArea = -1;
    xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        // A title matches through either the UTF-8 property or the older WM_NAME; text() gives an
        // empty string for a property that is absent or of another type.
        if (text(children[i], netName, utf8) != title && text(children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING) != title) continue;
        // Qt also names a 1 × 1 helper window after the program.
        auto g = geometry(children[i]);
        // A window can vanish between the tree query and this one, leaving g empty. On equal areas
        // the first match stays.
        if (g && g->width > 1 && g->height > 1 && g->width * g->height > bestArea) {
            bestArea = g->width * g->height;
            best = children[i];
        }
    }
    return best;
}

bool X11Windows::mapped(xcb_window_t w) {
    Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr),
                                               &std::free);
    // Viewable needs the window and all its ancestors to be mapped; a mapped window under an
    // unmapped parent gives false.
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<X11Windows::Geometry> X11Windows::geometry(xcb_window_t w) {
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr), &std::free);
    if (!g) return std::nullopt;
    // x and y are relative to the parent, which for the windows find() returns is the root.
    return Geometry{g->x, g->y, g->width, g->height};
}

std::vector<std::string> X11Windows::states(xcb_window_t w) {
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr), &std::free);
    std::vector<std::string> names;
    if (!r || r->type != XCB_ATOM_ATOM) return names;
    auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
    for (int i = 0; i < xcb_get_property_value_length(r.get()) / 4; ++i) {
        // One round trip per atom; an atom whose name can't be fetched is left out.
        Reply<xcb_get_atom_name_reply_t> n(xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, atoms[i]), nullptr), &std::free);
        if (n) names.emplace_back(xcb_get_atom_name_name(n.get()), static_cast<size_t>(xcb_get_atom_name_name_length(n.get())));
    }
    return names;
}

void X11Windows::close(xcb_window_t w) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = atom("WM_PROTOCOLS");
    e.data.data32[0] = atom("WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window. That program decides what to do, so the window may still exist when this returns.
    xcb_send_event(c_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(c_);
}

xcb_window_t X11Windows::cover(const Geometry& g) {
    // The id is chosen on the client side, so it can be returned without waiting for the server.
    const xcb_window_t w = xcb_generate_id(c_);
    const uint32_t values[] = {1};  // override-redirect: placed exactly where asked and stacked on top
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, static_cast<int16_t>(g.x), static_cast<int16_t>(g.y),
                      static_cast<uint16_t>(g.width), static_cast<uint16_t>(g.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, w);
    xcb_flush(c_);
    return w;
}

void X11Windows::remove(xcb_window_t w) {
    xcb_destroy_window(c_, w);
    xcb_flush(c_);
}

bool X11Windows::key(xcb_window_t w, uint32_t keysym, uint16_t state) {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const uint8_t first = setup->min_keycode;
    // Keycodes 8 to 255 give 248, which still fits the uint8_t the request takes.
    const int count = setup->max_keycode - first + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, first, static_cast<uint8_t>(count)), nullptr),
        &std::free);
    if (!map || map->keysyms_per_keycode == 0) return false;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    std::optional<xcb_keycode_t> code;
    for (int i = 0; i < count && !code; ++i)
        if (syms[i * map->keysyms_per_keycode] == keysym) code = static_cast<xcb_keycode_t>(first + i);
    if (!code) return false;
    // Focus comes before the events, since a toolkit may ignore keys for a window it believes
    // inactive.
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
    for (uint8_t type : {uint8_t{XCB_KEY_PRESS}, uint8_t{XCB_KEY_RELEASE}}) {
        xcb_key_press_event_t e{};
        e.response_type = type;
        e.detail = *code;
        e.time = XCB_CURRENT_TIME;
        e.root = root_;
        e.event = w;
        e.child = XCB_NONE;
        e.state = state;
        e.same_screen = 1;
        xcb_send_event(c_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    }
    xcb_flush(c_);
    return true;
}

void X11Windows::holdTraySelection() {
    const xcb_window_t owner = xcb_generate_id(c_);
    // Never mapped: the window exists only because a selection needs an owner, and the selection
    // lasts as long as it does.
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, owner, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    // The selection name carries the screen number, as in _NET_SYSTEM_TRAY_S0 for screen 0.
    xcb_set_selection_owner(c_, owner, atom(("_NET_SYSTEM_TRAY_S" + std::to_string(screen_)).c_str()), XCB_CURRENT_TIME);
    xcb_flush(c_);
}

}  // namespace vt::test

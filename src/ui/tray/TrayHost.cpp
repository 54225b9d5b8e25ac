#include "ui/tray/TrayHost.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

namespace vt::ui::TrayHost {

namespace {
constexpr int deadlineMs = 1000;

// The screen number of the display name ("host:display.screen"); 0 when it names none.
int screenNumber() {
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (dot < 0) return 0;
    bool ok = false;
    const int n = display.mid(dot + 1).toInt(&ok);
    return ok && n >= 0 ? n : 0;
}
}  // namespace

bool statusNotifierHost() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, deadlineMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return reply.arguments().front().value<QDBusVariant>().variant().toBool();
}

namespace {
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The atom of `name` where the server has one, else none. An atom keeps its number for as long as the
// server runs, so a name is asked for only until the server knows it: the shade is looked up at every
// sample, and this spares the round trips that would only repeat the answer.
xcb_atom_t knownAtom(xcb_connection_t* c, const QByteArray& name) {
    static xcb_connection_t* server = nullptr;
    static std::map<QByteArray, xcb_atom_t> known;
    if (c != server) {
        known.clear();
        server = c;
    }
    if (const auto found = known.find(name); found != known.end()) return found->second;
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr), &std::free);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    if (atom != XCB_ATOM_NONE) known.emplace(name, atom);
    return atom;
}

// The window that owns the screen's tray selection, or none.
xcb_window_t trayOwner(xcb_connection_t* c) {
    const xcb_atom_t selection = knownAtom(c, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber()));
    if (selection == XCB_ATOM_NONE) return XCB_WINDOW_NONE;
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr),
                                                 &std::free);
    return owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
}
}  // namespace

bool xembedTray() {
    xcb_connection_t* c = x11Connection();
    return c && trayOwner(c) != XCB_WINDOW_NONE;
}

std::optional<bool> darkFromTrayColours(const std::vector<uint32_t>& colours) {
    if (colours.size() < 3) return std::nullopt;
    // A light foreground is meant for a dark ground.
    const double r = std::min(colours[0], 65535u) / 65535.0, g = std::min(colours[1], 65535u) / 65535.0,
                 b = std::min(colours[2], 65535u) / 65535.0;
    return 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.5;
}

std::optional<bool> xembedTrayDark() {
    xcb_connection_t* c = x11Connection();
    if (!c) return std::nullopt;
    const xcb_atom_t colours = knownAtom(c, "_NET_SYSTEM_TRAY_COLORS");
    if (colours == XCB_ATOM_NONE) return std::nullopt;
    const xcb_window_t owner = trayOwner(c);
    if (owner == XCB_WINDOW_NONE) return std::nullopt;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, owner, colours, XCB_ATOM_CARDINAL, 0, 12), nullptr), &std::free);
    if (!reply || reply->format != 32) return std::nullopt;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return darkFromTrayColours(std::vector<uint32_t>(values, values + std::max(0, count)));
}

bool present() { return statusNotifierHost() || xembedTray(); }

}  // namespace vt::ui::TrayHost

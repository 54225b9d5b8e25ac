/*
 * Works out whether the XFCE panel that holds the tray is dark, from settings read over D-Bus.
 * Construction, a property change and a service coming or going all lead to read(), which fetches
 * the settings, turns them into plain Qt values and stores the verdict of darkFrom() in dark_. An
 * empty dark_ means the shade is unknown. The calls block the calling thread, each for at most
 * kDeadlineMs.
 */
#include "ui/tray/XfcePanel.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "ui/tray/TrayInk.h"

namespace vt::ui {

namespace {
const QString kService = QStringLiteral("org.xfce.Xfconf");
const QString kPath = QStringLiteral("/org/xfce/Xfconf");
const QString kInterface = QStringLiteral("org.xfce.Xfconf");
const QString kPanel = QStringLiteral("org.xfce.Panel");  // owned by the running XFCE panel
constexpr int kDeadlineMs = 500;

// A value as plain Qt types: variants unwrapped, arrays as lists.
QVariant plain(const QVariant& v, int depth = 0) {
    // Bounds the recursion on nested values: anything deeper than four levels becomes an invalid
    // variant, which later reads as an empty list or string.
    if (depth > 4) return {};
    if (v.userType() == qMetaTypeId<QDBusVariant>()) return plain(v.value<QDBusVariant>().variant(), depth + 1);
    if (v.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        if (arg.currentType() != QDBusArgument::ArrayType) return {};
        QVariantList list;
        arg.beginArray();
        while (!arg.atEnd()) {
            // Each element is extracted as a variant, the form in which Xfconf sends its arrays,
            // and may itself hold another array.
            QDBusVariant item;
            arg >> item;
            list << plain(item.variant(), depth + 1);
        }
        arg.endArray();
        return list;
    }
    if (v.typeId() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant& item : v.toList()) list << plain(item, depth + 1);
        return list;
    }
    return v;
}

// Asks the bus itself who owns the name, so the question starts nothing. An error or a timeout
// counts as not running.
bool panelRuns(const QDBusConnection& bus) {
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    m << kPanel;
    const QDBusMessage reply = bus.call(m, QDBus::Block, kDeadlineMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() && reply.arguments().front().toBool();
}

QDBusMessage ask(const QDBusConnection& bus, const QString& method, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    m.setArguments(args);
    // Without this the bus could launch the settings service merely to answer; now the call fails
    // instead, and read() copes with the error reply.
    m.setAutoStartService(false);
    return bus.call(m, QDBus::Block, kDeadlineMs);
}

double channel(const QVariant& v) { return std::clamp(v.toDouble(), 0.0, 1.0); }
}  // namespace

XfcePanel::XfcePanel(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
    if (!bus_.isConnected()) return;
    // Subscribed before the first read(), so a change made while that read is under way still
    // brings a later one.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("PropertyChanged"), QStringLiteral("ssv"), this,
                 SLOT(propertyChanged(QDBusMessage)));
    comesAndGoes_.setConnection(bus_);
    // Owner changes cover a name appearing, vanishing and passing to another process, so a panel
    // that quits clears dark_ and one that starts fills it.
    comesAndGoes_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    comesAndGoes_.addWatchedService(kService);
    comesAndGoes_.addWatchedService(kPanel);
    connect(&comesAndGoes_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { read(); });
    read();
}

void XfcePanel::read() {
    if (!bus_.isConnected()) return;
    // Xfconf can still hold panel settings when no XFCE panel is running, and those would say
    // nothing about the ground the items really stand on.
    if (!panelRuns(bus_)) {
        dark_.reset();
        return;
    }
    const QDBusMessage all = ask(bus_, QStringLiteral("GetAllProperties"), {QStringLiteral("xfce4-panel"), QStringLiteral("/")});
    if (all.type() != QDBusMessage::ReplyMessage || all.arguments().isEmpty()) {
        dark_.reset();
        return;
    }
    QVariantMap panel;
    const QDBusArgument arg = all.arguments().front().value<QDBusArgument>();
    // The reply is a map of property path to variant; each entry has to be opened and closed
    // around its key and value for the next one to be read.
    arg.beginMap();
    while (!arg.atEnd()) {
        QString key;
        QDBusVariant value;
        arg.beginMapEntry();
        arg >> key >> value;
        arg.endMapEntry();
        panel.insert(key, plain(value.variant()));
    }
    arg.endMap();
    QString theme;
    // The theme name is only a fallback, so a failed call leaves it empty and the panel settings
    // are still judged.
    const QDBusMessage name = ask(bus_, QStringLiteral("GetProperty"), {QStringLiteral("xsettings"), QStringLiteral("/Net/ThemeName")});
    if (name.type() == QDBusMessage::ReplyMessage && !name.arguments().isEmpty())
        theme = plain(name.arguments().front()).toString();
    dark_ = darkFrom(panel, theme);
}

void XfcePanel::propertyChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    const QString channel = args.isEmpty() ? QString() : args.front().toString();
    if (channel != QLatin1String("xfce4-panel") && channel != QLatin1String("xsettings")) return;
    // A change of panel settings comes as a burst of properties: read once after the burst.
    if (std::exchange(pending_, true)) return;
    // The zero timer runs once control is back in the event loop, and not at all if this object is
    // gone by then. The flag is cleared before read(), so a change reported afterwards schedules a
    // fresh read.
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        read();
    });
}

std::optional<bool> XfcePanel::darkFrom(const QVariantMap& panel, const QString& theme) {
    if (panel.isEmpty()) return std::nullopt;
    std::optional<int> tray;
    // Follows the ids from panels to plugins: if panel 1 lists plugin 6 and "/plugins/plugin-6" is
    // "systray", tray becomes 1. With several matches the last one listed wins.
    for (const QVariant& id : panel.value(QStringLiteral("/panels")).toList()) {
        const QString base = QStringLiteral("/panels/panel-%1").arg(id.toInt());
        for (const QVariant& plugin : panel.value(base + QStringLiteral("/plugin-ids")).toList()) {
            const QString kind = panel.value(QStringLiteral("/plugins/plugin-%1").arg(plugin.toInt())).toString();
            if (kind == QLatin1String("systray") || kind == QLatin1String("statusnotifier")) tray = id.toInt();
        }
    }
    // A panel without a tray holds no item: whatever holds them (trayer, say) has a ground of its own.
    if (!tray) return std::nullopt;
    const QString base = QStringLiteral("/panels/panel-%1").arg(*tray);
    const uint style = panel.value(base + QStringLiteral("/background-style")).toUInt();
    if (style == 2) return std::nullopt;  // a picture: any shade
    const QVariantList rgba = panel.value(base + QStringLiteral("/background-rgba")).toList();
    // Only a solid colour is judged by its luminance, leaving alpha aside; a colour with fewer
    // than three channels falls through to the theme checks.
    if (style == 1 && rgba.size() >= 3) {
        // A grey of 0.4 has a luminance of about 0.133 and counts as dark; one of 0.5 has about
        // 0.214 and counts as light.
        const QColor colour = QColor::fromRgbF(float(channel(rgba[0])), float(channel(rgba[1])), float(channel(rgba[2])));
        // Below this, white ink stands out more than black does.
        return trayInk::luminance(colour) < 0.179;
    }
    if (panel.value(QStringLiteral("/panels/dark-mode")).toBool()) return true;
    // With neither a colour nor dark mode set, the name decides: "Adwaita-dark" gives dark, while
    // any name without "dark", even an empty one, gives light.
    return theme.contains(QLatin1String("dark"), Qt::CaseInsensitive);
}

}  // namespace vt::ui

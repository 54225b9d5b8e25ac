#pragma once
// The host's side of the session bus in the tray's session tests: another client of the bus, as a tray
// host is. Its calls go over the bus and are answered by the program's event loop, which keeps turning
// while a call waits.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QImage>
#include <QTest>
#include <utility>
#include <vector>

#include "TraySession.h"

namespace vt::ui {

constexpr const char* itemPath = "/StatusNotifierItem";
constexpr const char* itemInterface = "org.kde.StatusNotifierItem";

class HostSide {
public:
    HostSide() : bus_(QDBusConnection::connectToBus(QString::fromStdString(vt::test::sessionBus().address()), "host")) {}
    ~HostSide() { QDBusConnection::disconnectFromBus("host"); }

    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
        m.setArguments(args);
        QDBusPendingCall pending = bus_.asyncCall(m, vt::test::patienceMs);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, vt::test::patienceMs)) return {};
        return pending.reply();
    }
    QVariant property(const QString& service, const QString& path, const QString& interface, const QString& name) {
        const QDBusMessage r = call(service, path, "org.freedesktop.DBus.Properties", "Get", {interface, name});
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return {};
        return r.arguments().front().value<QDBusVariant>().variant();
    }
    // A watcher names an item by its service, or by its service and object path (":1.5/StatusNotifierItem").
    static QString service(const QString& item) { return item.section('/', 0, 0); }
    static QString path(const QString& item) {
        const qsizetype slash = item.indexOf('/');
        return slash > 0 ? item.mid(slash) : QString::fromLatin1(itemPath);
    }
    QVariant itemProperty(const QString& item, const QString& name) {
        return property(service(item), path(item), itemInterface, name);
    }
    QStringList registeredItems() {
        return property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                        "RegisteredStatusNotifierItems")
            .toStringList();
    }
    QString toolTip(const QString& item) {
        const QDBusArgument arg = itemProperty(item, "ToolTip").value<QDBusArgument>();
        QString icon, title, subTitle;
        arg.beginStructure();
        arg >> icon;
        readImages(arg);
        arg >> title >> subTitle;
        arg.endStructure();
        return title;
    }
    // The item's pictures: each as its size and its pixels.
    std::vector<std::pair<QSize, QByteArray>> iconPixmaps(const QString& item) {
        return readImages(itemProperty(item, "IconPixmap").value<QDBusArgument>());
    }
    // A picture as the protocol carries it (ARGB, each pixel in network byte order) as an image.
    static QImage image(QSize size, const QByteArray& argb) {
        QImage img(size, QImage::Format_ARGB32);
        if (argb.size() < qsizetype(size.width()) * size.height() * 4) return {};
        const auto* d = reinterpret_cast<const uchar*>(argb.constData());
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x, d += 4) img.setPixel(x, y, qRgba(d[1], d[2], d[3], d[0]));
        return img;
    }
    // The item's picture of `side` pixels, or a null image where it offers none of that size.
    QImage iconPixmap(const QString& item, int side) {
        for (const auto& [size, data] : iconPixmaps(item))
            if (size == QSize(side, side)) return image(size, data);
        return {};
    }
    void activate(const QString& item) { call(service(item), path(item), itemInterface, "Activate", {10, 10}); }

private:
    // An array of (width, height, ARGB bytes), as the protocol carries pictures.
    static std::vector<std::pair<QSize, QByteArray>> readImages(const QDBusArgument& arg) {
        std::vector<std::pair<QSize, QByteArray>> out;
        arg.beginArray();
        while (!arg.atEnd()) {
            int w = 0, h = 0;
            QByteArray data;
            arg.beginStructure();
            arg >> w >> h >> data;
            arg.endStructure();
            out.push_back({QSize(w, h), data});
        }
        arg.endArray();
        return out;
    }
    QDBusConnection bus_;
};

}  // namespace vt::ui

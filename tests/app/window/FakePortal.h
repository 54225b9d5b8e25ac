#pragma once
// The desktop portal's settings, played on the test's session bus from a connection of its own: it owns
// the portal's name, answers Read for the colour scheme and signals a change the way the portal does.
// With `ownsName` false it only sends the signal, as another program on the bus could. With `unanswered`
// it lets that many Reads go without an answer, as a portal still starting at a busy login does.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

#include "support/TestSupport.h"

namespace vt::test {

class FakePortal final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    FakePortal(uint scheme, const QString& connection, bool ownsName = true, int unanswered = 0)
        : scheme_(scheme),
          unanswered_(unanswered),
          name_(connection),
          bus_(QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), connection)) {
        ok_ = bus_.isConnected();
        if (ok_ && ownsName)
            ok_ = bus_.registerObject(path(), this, QDBusConnection::ExportAllSlots) &&
                  bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakePortal() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(name_);
    }
    bool ok() const { return ok_; }
    int reads() const { return reads_; }

    void change(uint scheme) {
        scheme_ = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(path(), QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(scheme));
        bus_.send(signal);
    }

    // Asks the bus itself something and waits for the answer: the bus passes on one connection's messages
    // in order, so every signal sent before is then on its way to whoever listens.
    void roundTrip() {
        bus_.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
                  QDBus::Block, vt::test::patienceMs);
    }

public Q_SLOTS:
    // As the portal answers: the value inside one variant more than the signal carries.
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) return {};
        ++reads_;
        if (unanswered_ > 0) {
            --unanswered_;
            setDelayedReply(true);  // and never sent
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_)));
    }

private:
    static QString path() { return QStringLiteral("/org/freedesktop/portal/desktop"); }

    uint scheme_;
    int unanswered_;
    int reads_ = 0;
    QString name_;
    QDBusConnection bus_;
    bool ok_ = false;
};

}  // namespace vt::test

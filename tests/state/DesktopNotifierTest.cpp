// Alert notifications against a real notification server: python3-dbusmock's notification daemon on a
// private session bus.
#include "state/DesktopNotifier.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QThread>
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "StateSamples.h"
#include "support/Services.h"

namespace vt {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

bool waitUntil(double seconds, const std::function<bool()>& ok) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ok()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

struct NotifyCall {
    QString app;
    uint replaces = 0;
    QString icon, summary, body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
};

// The Notify calls the mock server has received, in order.
std::vector<NotifyCall> notifyCalls(const QDBusConnection& bus) {
    auto call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Mock"),
                                               QStringLiteral("GetMethodCalls"));
    call << QStringLiteral("Notify");
    QDBusMessage reply = bus.call(call, QDBus::Block, test::patienceMs);
    std::vector<NotifyCall> out;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
    const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        list.beginStructure();
        qulonglong stamp = 0;
        list >> stamp;
        QVariantList args;
        list.beginArray();
        while (!list.atEnd()) {
            QDBusVariant v;
            list >> v;
            args << v.variant();
        }
        list.endArray();
        list.endStructure();
        if (args.size() != 8) continue;
        NotifyCall c;
        c.app = args[0].toString();
        c.replaces = args[1].toUInt();
        c.icon = args[2].toString();
        c.summary = args[3].toString();
        c.body = args[4].toString();
        c.actions = args[5].toStringList();
        c.hints = qdbus_cast<QVariantMap>(args[6].value<QDBusArgument>());
        c.timeout = args[7].toInt();
        out.push_back(c);
    }
    list.endArray();
    return out;
}

// Makes the mock server emit ActionInvoked(id, key), as a click on that notification would.
void mockClick(const QDBusConnection& bus, uint id) {
    auto call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Mock"),
                                               QStringLiteral("EmitSignal"));
    call << kService << QStringLiteral("ActionInvoked") << QStringLiteral("us")
         << QVariantList{QVariant::fromValue(id), QStringLiteral("default")};
    bus.call(call, QDBus::Block, test::patienceMs);
}

// A private bus with the mock notification server (or none), and a connection of ours to it.
struct NotificationBus {
    explicit NotificationBus(const char* name, bool server = true, const std::string& parameters = "") : name(name) {
        if (!bus.ok()) return;
        if (server) mock = bus.startMock("notification_daemon", true, parameters);
        connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QString::fromUtf8(name)));
        if (server)
            waitUntil(test::patience, [&] { return connection->interface()->isServiceRegistered(kService).value(); });
    }
    ~NotificationBus() {
        connection.reset();
        QDBusConnection::disconnectFromBus(QString::fromUtf8(name));
    }
    bool ok() const { return connection && connection->isConnected(); }

    const char* name;
    test::PrivateBus bus;
    std::unique_ptr<test::BackgroundProcess> mock;
    std::unique_ptr<QDBusConnection> connection;
};

std::shared_ptr<Snapshot> lowDisk(test::ModelFixture& f) {
    auto s = f.sample();
    s->disk.volumes.push_back(test::mainVolume(500'000'000'000, 1'000'000'000));
    return s;
}

TEST(DesktopNotifier, OneNotificationPerAlertAndOnlyOurClicksOpenTheAlerts) {
    NotificationBus nb("vt-notify-clicks");
    ASSERT_TRUE(nb.ok());
    DesktopNotifier notifier(*nb.connection);  // outlives the model, as every service must
    test::ModelFixture f;
    Model& m = f.make(&notifier);
    int opened = 0;
    m.hooks.openWindow = [&] { ++opened; };
    m.start();

    f.sampler.deliver(lowDisk(f));
    ASSERT_EQ(m.alerts().size(), 1u);
    ASSERT_TRUE(waitUntil(test::patience, [&] { return notifyCalls(*nb.connection).size() == 1; }));
    const NotifyCall call = notifyCalls(*nb.connection)[0];
    EXPECT_EQ(call.app, "Vantory");
    // The program's icon, by the name the icon theme and the desktop entry know it by.
    EXPECT_EQ(call.icon, "vantory");
    EXPECT_EQ(call.replaces, 0u);
    EXPECT_EQ(call.summary, "Only 1.0 GB left on your system disk");
    EXPECT_EQ(call.summary.toStdString(), m.alerts()[0].title);
    EXPECT_EQ(call.body.toStdString(), m.alerts()[0].detail);
    EXPECT_EQ(call.actions, (QStringList{"default", ""}));
    // This server plays no sounds: nothing to silence.
    EXPECT_EQ(call.hints, (QVariantMap{{"desktop-entry", "vantory"}}));
    EXPECT_EQ(call.timeout, -1);
    EXPECT_TRUE(notifier.permitted());
    // The server's answer (our id, 1) must have arrived before a click can be recognised.
    QCoreApplication::processEvents();

    mockClick(*nb.connection, 1);
    ASSERT_TRUE(waitUntil(test::patience, [&] { return opened == 1; }));
    EXPECT_EQ(m.page(), Page::alerts());

    m.setPage(Page::overview());
    // Another id from the server, then our id from another sender: both ignored. A real click follows,
    // so once it has arrived the two before it have been seen.
    mockClick(*nb.connection, 999);
    auto forged = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    forged << uint(1) << QStringLiteral("default");
    nb.connection->send(forged);
    mockClick(*nb.connection, 1);
    ASSERT_TRUE(waitUntil(test::patience, [&] { return opened >= 2; }));
    EXPECT_EQ(opened, 2);
}

TEST(DesktopNotifier, MarkupIsEscapedAndSoundsSilencedWhereTheServerHasThem) {
    struct Case {
        const char* name;
        const char* capabilities;
        QString body;
        bool silenced;
    };
    const Case cases[] = {
        {"vt-notify-markup", R"({"capabilities": "body body-markup"})",
         "R&amp;D &lt;beta&gt; is using the most: 1.00 GB.", false},
        {"vt-notify-sound", R"({"capabilities": "body sound"})", "R&D <beta> is using the most: 1.00 GB.", true},
    };
    for (const auto& c : cases) {
        NotificationBus nb(c.name, true, c.capabilities);
        ASSERT_TRUE(nb.ok());
        DesktopNotifier notifier(*nb.connection);
        test::ModelFixture f;
        Model& m = f.make(&notifier);
        m.start();
        auto critical = [&] {
            auto s = f.sample();
            s->memory.pressure = Pressure::critical;
            AppUsage app;
            app.id = "proc:beta";
            app.name = "R&D <beta>";
            app.memory = 1ull << 30;
            s->apps = {app};
            return s;
        };
        f.sampler.deliver(critical());
        f.clock.advance(60);
        f.sampler.deliver(critical());
        ASSERT_EQ(m.alerts().size(), 1u) << c.name;
        ASSERT_TRUE(waitUntil(test::patience, [&] { return notifyCalls(*nb.connection).size() == 1; })) << c.name;
        const NotifyCall call = notifyCalls(*nb.connection)[0];
        EXPECT_EQ(call.summary, "Memory pressure is critical");
        EXPECT_EQ(call.body, c.body) << c.name;
        EXPECT_EQ(call.hints.value("suppress-sound").toBool(), c.silenced) << c.name;
    }
}

TEST(DesktopNotifier, WithoutAServerAlertsAreStillKept) {
    NotificationBus nb("vt-notify-none", false);
    ASSERT_TRUE(nb.ok());
    DesktopNotifier notifier(*nb.connection);  // outlives the model, as every service must
    test::ModelFixture f;
    Model& m = f.make(&notifier);
    m.start();
    f.sampler.deliver(lowDisk(f));
    m.setNotifyAlerts(true);
    // The bus answers a connection's calls in order: once it has answered one made after the notifier's
    // question, the notifier's answer has come too, and runs with the events posted for it.
    nb.connection->call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
                        QDBus::Block, test::patienceMs);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m.alerts().size(), 1u);
    EXPECT_FALSE(notifier.permitted());
}

}  // namespace
}  // namespace vt

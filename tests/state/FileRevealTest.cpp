// Showing a file in the file manager, against a stand-in FileManager1 on a private session bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include "state/FileReveal.h"
#include "support/Services.h"

namespace vt {
namespace {

// Records every call it receives and answers each with an empty reply.
class FakeFileManager final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.push_back(message);
        connection.send(message.createReply());
        return true;
    }
    std::vector<QDBusMessage> calls;
};

TEST(FileReveal, ShowItemsWithTheFileUri) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    const QString address = QString::fromStdString(bus.address());
    {
        QDBusConnection server = QDBusConnection::connectToBus(address, QStringLiteral("vt-reveal-server"));
        QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("vt-reveal-client"));
        ASSERT_TRUE(server.isConnected() && client.isConnected());
        FakeFileManager fake;
        ASSERT_TRUE(server.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake));
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.FileManager1")));

        // Only absolute paths leave; a blank in the path is percent-encoded in the URI.
        EXPECT_FALSE(revealInFileManager("", client));
        EXPECT_FALSE(revealInFileManager("apps/firefox.desktop", client));
        EXPECT_TRUE(revealInFileManager("/usr/share/applications/My App.desktop", client));
        ASSERT_TRUE(test::waitFor(test::patience, [&] {
            QCoreApplication::processEvents();
            return !fake.calls.empty();
        }));
        ASSERT_EQ(fake.calls.size(), 1u);
        const QDBusMessage& call = fake.calls.front();
        EXPECT_EQ(call.interface(), "org.freedesktop.FileManager1");
        EXPECT_EQ(call.member(), "ShowItems");
        ASSERT_EQ(call.arguments().size(), 2);
        EXPECT_EQ(call.arguments()[0].toStringList(),
                  QStringList{"file:///usr/share/applications/My%20App.desktop"});
        EXPECT_EQ(call.arguments()[1].toString(), "");
        server.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("vt-reveal-server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("vt-reveal-client"));
}

TEST(FileReveal, NoFileManagerIsNoFailure) {
    // Nobody owns the name: the call is sent and its error reply is dropped.
    test::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    {
        QDBusConnection client =
            QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("vt-reveal-alone"));
        EXPECT_TRUE(revealInFileManager("/usr/share/applications/firefox.desktop", client, 500));
        QCoreApplication::processEvents();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("vt-reveal-alone"));
}

}  // namespace
}  // namespace vt

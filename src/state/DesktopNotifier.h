#pragma once
// Alert notifications through the desktop's notification server (org.freedesktop.Notifications on the
// session bus). Each alert becomes one notification from "Vantory" with the alert's title and detail and
// a "default" action, shown at once and without a sound. A click on one of ours (an id we were given,
// signalled by the server that gave it) runs the activation handler; any other id or sender is ignored.
// Every call is asynchronous with a 2-second deadline: without a server, alerts are simply not shown.
// Main thread only.
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "alerts/AlertNotifier.h"

class QDBusMessage;

namespace vt {

class DesktopNotifier final : public QObject, public AlertNotifier {
    Q_OBJECT

public:
    explicit DesktopNotifier(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void post(const AlertEvent& alert) override;
    // There is no permission to ask for: a server that answers is permission enough. Asks the server for
    // its capabilities again.
    void requestPermission() override;
    void setOnActivated(std::function<void()> handler) override { onActivated_ = std::move(handler); }

    // A notification server answered the last question put to it.
    bool permitted() const { return permitted_; }

    // The body as sent to a server that reads it as markup (or not): only the text's own characters show.
    static QString bodyText(const QString& detail, bool markup);

private Q_SLOTS:
    void actionInvoked(const QDBusMessage& message);

private:
    void askCapabilities();
    void send(const AlertEvent& alert);
    void remember(uint id, const QString& server);

    QDBusConnection bus_;
    std::optional<QStringList> capabilities_;  // absent until the server first answers (or fails to)
    bool asking_ = false;
    bool permitted_ = false;
    std::vector<AlertEvent> waiting_;  // posted before the capabilities were known
    std::unordered_map<uint, QString> posted_;  // our notification ids and the server that gave each
    std::deque<uint> order_;                    // the same ids, oldest first, to bound the map
    std::function<void()> onActivated_;
};

}  // namespace vt

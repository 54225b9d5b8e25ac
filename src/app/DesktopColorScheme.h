#pragma once
// The desktop's light or dark preference, for the appearance "system". Qt 6.4 cannot tell, so it is read
// from the desktop portal's settings (org.freedesktop.portal.Settings, key "color-scheme" of
// "org.freedesktop.appearance") on the session bus, and followed live through its SettingChanged signal
// from the portal itself. Where no portal answers, or it states no preference, the application palette
// decides: a dark window colour means a dark desktop. Every call is asynchronous with a deadline (two
// seconds at first; a portal slow to answer is asked again, with a longer one). Main thread only.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <optional>

namespace vt {

class DesktopColorScheme final : public QObject {
    Q_OBJECT

public:
    explicit DesktopColorScheme(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Whether the desktop prefers dark: the portal's preference when it states one, else the palette's.
    bool dark() const;

    // The portal's value: 1 prefers dark, 2 prefers light, anything else states nothing.
    static std::optional<bool> fromPortalValue(const QVariant& value);

Q_SIGNALS:
    // The portal's preference or the application palette changed.
    void changed();

public Q_SLOTS:
    // The portal's SettingChanged(group, key, value) signal, taken whole (QtDBus finds a slot by name
    // only when it is public).
    void settingChanged(const QDBusMessage& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Asks the portal for its preference, and again with twice the deadline while it is slow to answer.
    void read(int deadlineMs);
    void take(std::optional<bool> dark);

    QDBusConnection bus_;
    std::optional<bool> portalDark_;
    bool signalled_ = false;  // a change arrived: the first answer to Read is older than it
};

}  // namespace vt

#pragma once
// The shade of the XFCE panel that holds the tray, read from the panel's own settings in xfconf over the
// session bus: the colour of the panel when it is set to a solid colour, else its dark mode, else whether
// the GTK theme it follows is a dark one. They count only while the XFCE panel itself runs and one of its
// panels has a tray: settings left from an XFCE session, or of a panel without a tray, say nothing of
// another tray (trayer, say) that holds the items. The settings
// are read when the settings service or the panel appears or leaves, and again whenever the panel's or
// the theme's settings change. The service is never started by asking: where it does not run, there is
// nothing to say. Main thread only.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>
#include <QDBusServiceWatcher>
#include <optional>

namespace vt::ui {

class XfcePanel final : public QObject {
    Q_OBJECT

public:
    explicit XfcePanel(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Whether the tray's panel is dark; absent without xfconf, without the XFCE panel running, without a
    // panel that has a tray, or with a panel that shows a picture.
    std::optional<bool> dark() const { return dark_; }
    // Reads the settings again, each call with a deadline.
    void read();

    // The decision from the xfce4-panel channel's properties (property path → value, arrays as lists)
    // and the name of the GTK theme.
    static std::optional<bool> darkFrom(const QVariantMap& panel, const QString& theme);

public Q_SLOTS:
    // xfconf's PropertyChanged(channel, property, value) signal, taken whole (QtDBus finds a slot by
    // name only when it is public).
    void propertyChanged(const QDBusMessage& message);

private:
    QDBusConnection bus_;
    QDBusServiceWatcher comesAndGoes_;
    std::optional<bool> dark_;
    bool pending_ = false;
};

}  // namespace vt::ui

#include "app/DesktopColorScheme.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace vt {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
constexpr int kDeadlineMs = 2000;
// The portal is started on demand, and at a busy login it may take longer than one deadline to answer.
// A Read that timed out is asked again with twice the deadline, up to this one.
constexpr int kLastDeadlineMs = 32000;

bool paletteDark() { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; }

}  // namespace

DesktopColorScheme::DesktopColorScheme(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
    // The application hears of every change of its palette, whichever window is shown.
    if (qGuiApp) qGuiApp->installEventFilter(this);
    if (!bus_.isConnected()) return;
    // Naming the portal's service makes the bus deliver the signal only from the portal's owner.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), QStringLiteral("ssv"), this,
                 SLOT(settingChanged(QDBusMessage)));
    read(kDeadlineMs);
}

void DesktopColorScheme::read(int deadlineMs) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    message << kGroup << kKey;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, deadlineMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, deadlineMs](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QVariant> reply = *w;
        if (signalled_) return;  // a change came meanwhile: it is newer than any answer to Read
        if (reply.isValid()) {
            take(fromPortalValue(reply.value()));
        } else if (const QDBusError::ErrorType e = reply.error().type();
                   (e == QDBusError::NoReply || e == QDBusError::Timeout || e == QDBusError::TimedOut) &&
                   deadlineMs < kLastDeadlineMs) {
            read(deadlineMs * 2);
        }
    });
}

bool DesktopColorScheme::dark() const { return portalDark_.value_or(paletteDark()); }

std::optional<bool> DesktopColorScheme::fromPortalValue(const QVariant& value) {
    // Read wraps the value in one variant more than SettingChanged does; unwrap however many there are.
    QVariant v = value;
    for (int depth = 0; depth < 4 && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    if (v.typeId() != QMetaType::UInt) return std::nullopt;
    const uint scheme = v.toUInt();
    if (scheme == 1) return true;
    if (scheme == 2) return false;
    return std::nullopt;
}

void DesktopColorScheme::settingChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() != 3 || args[0].toString() != kGroup || args[1].toString() != kKey) return;
    signalled_ = true;
    take(fromPortalValue(args[2]));
}

bool DesktopColorScheme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange && !portalDark_) emit changed();
    return QObject::eventFilter(watched, event);
}

void DesktopColorScheme::take(std::optional<bool> dark) {
    portalDark_ = dark;
    emit changed();
}

}  // namespace vt

#include "ui/kit/core/Environment.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace vt::ui {

namespace {
constexpr const char* themeKey = "vt.theme";
constexpr const char* foregroundKey = "vt.fg";

QVariant inherited(const QWidget* w, const char* key) {
    for (const QWidget* at = w; at; at = at->parentWidget()) {
        QVariant v = at->property(key);
        if (v.isValid()) return v;
    }
    return {};
}

void notifySubtree(QWidget* scope) {
    QEvent changed(themeChangedEvent());
    QCoreApplication::sendEvent(scope, &changed);
    scope->update();
    for (QWidget* child : scope->findChildren<QWidget*>()) {
        QEvent e(themeChangedEvent());
        QCoreApplication::sendEvent(child, &e);
        child->update();
    }
}
}  // namespace

QEvent::Type themeChangedEvent() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

Theme themeOf(const QWidget* w) {
    QVariant v = inherited(w, themeKey);
    return v.isValid() ? Theme(v.toBool()) : Theme::night;
}

void setTheme(QWidget* scope, Theme t) {
    if (!scope) return;
    // Setting the theme a scope already has changes nothing, so nothing is told or repainted.
    if (const QVariant old = scope->property(themeKey); old.isValid() && Theme(old.toBool()) == t) return;
    scope->setProperty(themeKey, t.dark);
    notifySubtree(scope);
}

void clearTheme(QWidget* scope) {
    if (!scope) return;
    scope->setProperty(themeKey, QVariant());
    notifySubtree(scope);
}

std::optional<QColor> foregroundOf(const QWidget* w) {
    QVariant v = inherited(w, foregroundKey);
    if (!v.isValid()) return std::nullopt;
    return v.value<QColor>();
}

void setForeground(QWidget* scope, std::optional<QColor> c) {
    if (!scope) return;
    scope->setProperty(foregroundKey, c ? QVariant::fromValue(*c) : QVariant());
    scope->update();
    for (QWidget* child : scope->findChildren<QWidget*>()) child->update();
}

QColor inheritedInk(const QWidget* w) {
    if (auto c = foregroundOf(w)) return *c;
    return themeOf(w).ink();
}

}  // namespace vt::ui

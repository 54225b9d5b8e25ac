#include "ui/kit/core/Environment.h"

#include <QCoreApplication>
#include <QWidget>
#include <unordered_map>

namespace vt::ui {

namespace {

// What one widget sets for its subtree. Every paint asks for the theme and ink, so the settings live in
// a table keyed by widget rather than as named properties: the walk up the parent chain is then one
// hash probe per ancestor, with no property-name lookup in each class's meta-object.
struct Settings {
    std::optional<bool> dark;
    std::optional<QColor> foreground;
};

// Widgets live on the main thread only, so the table needs no lock.
std::unordered_map<const QObject*, Settings>& table() {
    static std::unordered_map<const QObject*, Settings> settings;
    return settings;
}

// The entry for `scope`, made on first use; it goes with the widget, so a later widget at the same
// address starts with nothing set.
Settings& settingsFor(QWidget* scope) {
    auto [at, fresh] = table().try_emplace(scope);
    if (fresh) QObject::connect(scope, &QObject::destroyed, [scope] { table().erase(scope); });
    return at->second;
}

template <typename T>
std::optional<T> inherited(const QWidget* w, std::optional<T> Settings::*field) {
    const auto& settings = table();
    if (settings.empty()) return std::nullopt;
    for (const QWidget* at = w; at; at = at->parentWidget()) {
        auto found = settings.find(at);
        if (found != settings.end() && found->second.*field) return found->second.*field;
    }
    return std::nullopt;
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
    const std::optional<bool> dark = inherited(w, &Settings::dark);
    return dark ? Theme(*dark) : Theme::night;
}

void setTheme(QWidget* scope, Theme t) {
    if (!scope) return;
    Settings& settings = settingsFor(scope);
    // Setting the theme a scope already has changes nothing, so nothing is told or repainted.
    if (settings.dark && Theme(*settings.dark) == t) return;
    settings.dark = t.dark;
    notifySubtree(scope);
}

void clearTheme(QWidget* scope) {
    if (!scope) return;
    settingsFor(scope).dark.reset();
    notifySubtree(scope);
}

std::optional<QColor> foregroundOf(const QWidget* w) {
    return inherited(w, &Settings::foreground);
}

void setForeground(QWidget* scope, std::optional<QColor> c) {
    if (!scope) return;
    settingsFor(scope).foreground = c;
    scope->update();
    for (QWidget* child : scope->findChildren<QWidget*>()) child->update();
}

QColor inheritedInk(const QWidget* w) {
    if (auto c = foregroundOf(w)) return *c;
    return themeOf(w).ink();
}

}  // namespace vt::ui

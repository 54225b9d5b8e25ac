#pragma once
// Values a subtree of widgets inherits from its ancestors: the theme and the foreground colour. They
// belong to the widget that sets them and are found by walking up the parent chain, so a
// widget moved under another parent takes that parent's values without being told.
#include <QColor>
#include <QEvent>
#include <optional>

#include "ui/kit/Theme.h"

class QWidget;

namespace vt::ui {

// The theme in force for `w`: the nearest setting on `w` or an ancestor; night when there is none.
Theme themeOf(const QWidget* w);
// Sets the theme for `scope` and everything under it, then tells the subtree: each widget gets a
// ThemeChanged event and a repaint. Widgets with Qt-styled children re-apply their palettes there.
void setTheme(QWidget* scope, Theme t);
// Removes a setting, so `scope` follows its ancestors again.
void clearTheme(QWidget* scope);
QEvent::Type themeChangedEvent();

// The inherited foreground (a pastel tile sets onPastel for what it holds); absent means "use t.ink".
std::optional<QColor> foregroundOf(const QWidget* w);
void setForeground(QWidget* scope, std::optional<QColor> c);
// The colour text with an inherited colour draws in.
QColor inheritedInk(const QWidget* w);

}  // namespace vt::ui

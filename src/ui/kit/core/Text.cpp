#include "ui/kit/core/Text.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

#include "ui/kit/core/Environment.h"

namespace vt::ui {

Text::Text(const QString& text, TextStyle style, QWidget* parent)
    : QWidget(parent), text_(text), style_(std::move(style)) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(style_.lineLimit != 1);
    setSizePolicy(policy);
}

void Text::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

void Text::setStyle(const TextStyle& style) {
    style_ = style;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(style_.lineLimit != 1);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void Text::setColor(std::optional<QColor> c) {
    color_ = c;
    role_ = nullptr;
    update();
}

void Text::setRole(Role role) {
    role_ = role;
    color_.reset();
    update();
}

QColor Text::effectiveColor() const {
    if (color_) return *color_;
    if (role_) return (themeOf(this).*role_)();
    return inheritedInk(this);
}

QSize Text::sizeHint() const {
    const QSizeF s = idealTextSize(text_, style_);
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

QSize Text::minimumSizeHint() const {
    // A text that may shrink or wrap can be squeezed; the layout decides its width.
    if (style_.minimumScale < 1 || style_.lineLimit != 1) return {0, sizeHint().height()};
    return sizeHint();
}

bool Text::hasHeightForWidth() const { return style_.lineLimit != 1; }

int Text::heightForWidth(int width) const {
    return int(std::ceil(textHeightForWidth(text_, style_, width)));
}

void Text::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawText(p, rect(), text_, style_, effectiveColor());
}

void Text::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(e);
}

}  // namespace vt::ui

#include "ui/tray/Popover.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/kit/Theme.h"
#include "ui/kit/core/Shapes.h"

namespace vt::ui {

Popover::Popover(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_NoMouseReplay);
    auto* box = new QVBoxLayout(this);
    // A 1-point edge all round, inside which the content lies.
    box->setContentsMargins(1, 1, 1, 1);
    box->setSpacing(0);
    // The window takes the content's size, whatever the content asks for.
    box->setSizeConstraint(QLayout::SetFixedSize);
}

void Popover::setContent(QWidget* content) {
    if (content_) {
        layout()->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    if (content_) layout()->addWidget(content_);
}

QPoint Popover::place(const QRect& anchor, QSize size, const QRect& screen) {
    const int w = size.width(), h = size.height();
    const int x = std::clamp(anchor.center().x() - w / 2, screen.left(), std::max(screen.left(), screen.right() + 1 - w));
    const int below = anchor.bottom() + 1, above = anchor.top() - h;
    int y = below;
    if (below + h > screen.bottom() + 1) y = above >= screen.top() ? above : screen.bottom() + 1 - h;
    y = std::max(y, screen.top());
    return {x, y};
}

void Popover::showAt(const QRect& anchor) {
    anchor_ = anchor;
    if (QLayout* l = layout()) l->activate();
    adjustSize();
    reposition();
    show();
    raise();
    activateWindow();
}

void Popover::reposition() {
    QScreen* screen = QGuiApplication::screenAt(anchor_.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(anchor_.topLeft(), size());
    move(place(anchor_, size(), area));
}

// The kit's near-black edge, the same in both palettes, outlines the panel so it stands apart from a
// window of the same colour below it.
void Popover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    strokeInside(p, rect(), Theme::night.edge());
}

void Popover::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    emit closed();
}

bool Popover::event(QEvent* e) {
    const bool done = QWidget::event(e);
    if (e->type() == QEvent::Resize && isVisible()) reposition();
    return done;
}

}  // namespace vt::ui

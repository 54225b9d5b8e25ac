#include "ui/kit/core/ClickGuard.h"

#include <QAbstractButton>

namespace vt::ui {
namespace {

std::chrono::milliseconds guardSpan{1000};

}  // namespace

ClickGuard::ClickGuard(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { setButtons(true); });
}

void ClickGuard::add(QAbstractButton* button) { buttons_.emplace_back(button); }

void ClickGuard::restart() {
    if (guardSpan.count() <= 0) return;
    setButtons(false);
    timer_.start(guardSpan);
}

void ClickGuard::setButtons(bool enabled) {
    for (const QPointer<QAbstractButton>& b : buttons_)
        if (b) b->setEnabled(enabled);
}

std::chrono::milliseconds ClickGuard::span() { return guardSpan; }

void ClickGuard::setSpan(std::chrono::milliseconds span) { guardSpan = span; }

}  // namespace vt::ui

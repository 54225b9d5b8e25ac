#include "ui/kit/core/ClickGuard.h"

#include <QAbstractButton>

namespace vt::ui {
namespace {

std::chrono::milliseconds guardSpan{1000};

}  // namespace

ClickGuard::ClickGuard(QObject* parent, std::function<void()> opened) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);  // a coarse timer may end its span early
    connect(&timer_, &QTimer::timeout, this, [this, opened = std::move(opened)] {
        setButtons(true);
        if (opened) opened();
    });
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

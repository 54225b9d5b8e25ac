#include "ui/kit/core/PointerHold.h"

#include <QEvent>

namespace vt::ui {

PointerHold::PointerHold(QWidget* area, std::function<void()> left)
    : QObject(area), area_(area), left_(std::move(left)) {
    area->installEventFilter(this);
}

// The toolkit marks a widget under the pointer while the pointer is over it or any of its children.
bool PointerHold::holding() const { return area_ && area_->isVisible() && area_->underMouse(); }

bool PointerHold::eventFilter(QObject* watched, QEvent* e) {
    if (watched == area_ && e->type() == QEvent::Leave && left_) left_();
    return QObject::eventFilter(watched, e);
}

}  // namespace vt::ui

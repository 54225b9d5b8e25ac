#pragma once
// Buttons deaf to clicks for a moment after what they answer appeared or changed: a click aimed at what
// was there a moment ago never lands on what is there now (a confirmation that opened by itself under
// the pointer, a card that took the place of another). Meanwhile the buttons show themselves disabled,
// as browsers do with the buttons of a prompt that has just appeared.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <vector>

class QAbstractButton;

namespace vt::ui {

class ClickGuard final : public QObject {
public:
    // `opened` runs each time the buttons take clicks again.
    explicit ClickGuard(QObject* parent, std::function<void()> opened = {});
    // Guards `button` too (it is left enabled until the next restart).
    void add(QAbstractButton* button);
    // The buttons ignore clicks for span() from now.
    void restart();
    // Whether a click counts now.
    bool open() const { return !timer_.isActive(); }

    // About a second: long enough for a hand already on its way to stop, short enough not to be waited for.
    static std::chrono::milliseconds span();
    // Tests that press the buttons as soon as they show set it to zero.
    static void setSpan(std::chrono::milliseconds span);

private:
    void setButtons(bool enabled);

    std::vector<QPointer<QAbstractButton>> buttons_;
    QTimer timer_;
};

}  // namespace vt::ui

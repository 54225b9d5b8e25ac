#pragma once
// Whether the pointer is over a list, and a call when it leaves it. A list sorted afresh on every sample
// moves rows from under the pointer while the person aims at one: a click then opens a neighbour, or
// misses the button it was meant for. While the pointer is over the list it keeps the order it shows
// (its figures still change), and it sorts again once the pointer has left.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace vt::ui {

class PointerHold final : public QObject {
public:
    // `area` is the list, rows and all; `left` runs each time the pointer leaves it.
    PointerHold(QWidget* area, std::function<void()> left);
    // Whether the list keeps its order now: the pointer is over it or one of its rows.
    bool holding() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QPointer<QWidget> area_;
    std::function<void()> left_;
};

}  // namespace vt::ui

#pragma once
// Counts the paints and layout requests a widget receives, and where it was asked to paint: what a test
// reads to tell that a change drew or relaid out only what it had to.
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

namespace vt::ui::test {

class EventWatch final : public QObject {
public:
    explicit EventWatch(QWidget* w) { w->installEventFilter(this); }
    void reset() {
        paints = layouts = 0;
        painted = QRegion();
    }
    int paints = 0, layouts = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(e)->region();
        } else if (e->type() == QEvent::LayoutRequest) {
            ++layouts;
        }
        return false;
    }
};

}  // namespace vt::ui::test

#pragma once
// Fixtures for widget tests: a shown top-level window on the offscreen platform, so that real mouse and
// key events (QTest) reach the widgets inside it with enter, leave, focus and shortcut handling as in
// the program; and a plain block of a fixed size to lay out.
#include <QCoreApplication>
#include <QCursor>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "support/TestSupport.h"
#include "ui/kit/core/Render.h"

namespace vt::ui::test {

inline QWidget* fixedBlock(int w, int h) {
    auto* b = new QWidget;
    b->setFixedSize(w, h);
    return b;
}

// A widget at the top of a column `width` wide and `height` high, laid out at the height it asks for and
// rendered once, so its geometry is settled.
template <class W>
struct InColumn {
    InColumn(W* w, int width, int height) : widget(w) {
        auto* box = new QVBoxLayout(&host);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(widget);
        box->addStretch(1);
        host.resize(width, height);
        renderWidget(&host, 1);
    }
    QWidget host;
    W* widget;
};

// Nested layouts of wrapping text take a few turns of the event loop to agree on heights.
inline void settleLayouts(int turns) {
    for (int i = 0; i < turns; ++i) QCoreApplication::processEvents();
}

class Window {
public:
    explicit Window(QSize size = {400, 300}) { root.resize(size); }
    // Shows and activates the window with the pointer outside it; true once it is exposed and active.
    bool show() {
        // A window shown under the pointer starts hovered; the pointer is put far away first.
        QCursor::setPos(QPoint(10000, 10000));
        root.show();
        root.activateWindow();
        return QTest::qWaitForWindowExposed(&root, vt::test::patienceMs) && QTest::qWaitForWindowActive(&root, vt::test::patienceMs);
    }
    // Shows the window, then lets nested layouts of wrapping text agree on their heights.
    bool showSettled(int turns) {
        if (!show()) return false;
        settleLayouts(turns);
        return true;
    }
    // A point of `w` in the window, for events aimed at the gaps between children.
    QPoint map(const QWidget* w, QPoint p) const { return w->mapTo(&root, p); }
    // Presses and releases go to the deepest widget at a point of the window, as the window system
    // delivers them, and travel up to its parents from there when it does not take them.
    void press(QPoint at) { QTest::mousePress(target(at), Qt::LeftButton, {}, local(at)); }
    void release(QPoint at) { QTest::mouseRelease(target(at), Qt::LeftButton, {}, local(at)); }
    void click(QPoint at) { QTest::mouseClick(target(at), Qt::LeftButton, {}, local(at)); }
    QWidget root;

private:
    QWidget* target(QPoint at) {
        QWidget* w = root.childAt(at);
        return w ? w : &root;
    }
    QPoint local(QPoint at) { return target(at)->mapFrom(&root, at); }
};

}  // namespace vt::ui::test

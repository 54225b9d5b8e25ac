#include "app/MainWindow.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMenuBar>
#include <QShowEvent>
#include <QWindow>

namespace vt {
namespace {
constexpr int kSettleMs = 400;
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), cover_([this] { call(events.exposureChanged); }) {
    setWindowTitle(QStringLiteral("Vantory"));
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] {
        if (events.frameSettled && isVisible() && !isMinimized()) events.frameSettled(frame());
    });
    // The native window exists from now on, so its expose changes can be watched and its window states
    // set before it is first shown.
    winId();
    if (QWindow* w = windowHandle()) w->installEventFilter(this);
}

void MainWindow::setContent(QWidget* content) {
    content->setMinimumSize(minimumContent);
    setCentralWidget(content);
    setMinimumSize(windowSizeFor(minimumContent));
}

QSize MainWindow::windowSizeFor(QSize content) const {
    QMenuBar* bar = menuWidget() ? qobject_cast<QMenuBar*>(menuWidget()) : nullptr;
    const int menu = bar && !bar->isNativeMenuBar() ? bar->sizeHint().height() : 0;
    return content + QSize(0, menu);
}

bool MainWindow::onScreen() const {
    const QWindow* w = windowHandle();
    return isVisible() && !isMinimized() && w && w->isExposed() && !cover_.covered();
}

void MainWindow::showEvent(QShowEvent* event) {
    // A show event the program causes arrives before the native window is mapped.
    if (!event->spontaneous()) {
        everShown_ = true;
        cover_.watch(windowHandle());
        call(events.aboutToShow);
    }
    QMainWindow::showEvent(event);
}

void MainWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    cover_.reset();
    if (event->spontaneous()) return;  // the window manager unmapped it (minimizing): a state change says so
    settle_.stop();
    if (events.frameSettled) events.frameSettled(frame());
    call(events.closed);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Only the window manager's close (its close button, a key of its own) is the person's to refuse:
    // the program's own closes, and the closing of every window that comes with quitting, go through.
    if (event->spontaneous() && events.closeRequested && !events.closeRequested()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        const auto old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        if (isMinimized() && !(old & Qt::WindowMinimized)) call(events.minimized);
        else if (!isMinimized() && (old & Qt::WindowMinimized)) call(events.restored);
    }
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (isVisible()) settle_.start();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (isVisible()) settle_.start();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        // The window's expose state is already the new one when the event is delivered.
        call(events.exposureChanged);
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace vt

#pragma once
// The one main window: made once at launch and kept for the life of the process. Closing it only hides
// it, and showing it again brings back the same content. It holds the root view as its content and the
// main menu in its menu bar, and tells the shell what the window manager did to it (closed, minimized,
// restored, uncovered or covered) so the state always knows whether the window can be seen. Its frame is
// handed out for saving a moment after each move or resize, not on every step of a drag.
#include <QMainWindow>
#include <QSize>
#include <QTimer>
#include <functional>

#include "app/WindowCover.h"

namespace vt {

class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize initialContent{1180, 780};
    static constexpr QSize minimumContent{1040, 700};

    struct Events {
        std::function<void()> closed;          // hidden by a close or by the program
        // The window manager asks to close the window (its close button); false keeps it open.
        std::function<bool()> closeRequested;
        std::function<void()> minimized;
        std::function<void()> restored;        // back from minimized
        std::function<void()> exposureChanged;  // uncovered or covered (exposed, or another window over it all)
        std::function<void(const QRect&)> frameSettled;
        std::function<void()> aboutToShow;     // before the native window is mapped
    };

    explicit MainWindow(QWidget* parent = nullptr);
    Events events;

    // Puts `content` in the window; the window's least size follows from the content's.
    void setContent(QWidget* content);
    QWidget* content() const { return centralWidget(); }

    // The window size that gives the content `content` (the menu bar, where it sits in the window, adds
    // its height).
    QSize windowSizeFor(QSize content) const;
    void setContentSize(QSize content) { resize(windowSizeFor(content)); }

    // Whether the window can be seen now: shown, not minimized, exposed by the window system and not
    // lying wholly under other windows.
    bool onScreen() const;
    // The frame to keep: the normal (not maximized) rectangle of the window.
    QRect frame() const { return normalGeometry(); }
    bool everShown() const { return everShown_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void call(const std::function<void()>& f) {
        if (f) f();
    }

    QTimer settle_;
    WindowCover cover_;
    bool everShown_ = false;
};

}  // namespace vt

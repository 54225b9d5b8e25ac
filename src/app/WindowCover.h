#pragma once
// Whether another window lies over the whole of a window. The X server tells each window's visibility
// (unobscured, partly or fully obscured) to the clients that ask for it; a window that only other
// windows' frames cover is still exposed as far as Qt knows, so this is the one way to learn it. Under a
// compositor every window counts as unobscured, which leaves the window counted as seen. On window
// systems other than X nothing is ever reported covered.
#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>

class QWindow;

namespace vt {

class WindowCover final : public QAbstractNativeEventFilter {
public:
    // `changed` runs on the main thread each time the window becomes covered or uncovered.
    explicit WindowCover(std::function<void()> changed);
    ~WindowCover() override;
    WindowCover(const WindowCover&) = delete;
    WindowCover& operator=(const WindowCover&) = delete;

    // Asks the server for `window`'s visibility changes. Called again whenever the native window may
    // be a new one (before each showing); the server's next report then says how it lies.
    void watch(const QWindow* window);
    bool covered() const { return covered_; }
    // The window was unmapped: nothing lies over a window that is not shown, and the server reports
    // its state afresh when it is mapped again.
    void reset() { covered_ = false; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    std::function<void()> changed_;
    uint32_t window_ = 0;
    bool covered_ = false;
};

}  // namespace vt

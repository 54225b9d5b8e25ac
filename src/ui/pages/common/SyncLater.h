#pragma once
// The pages redraw from the application state when it publishes, and one sample publishes several
// fields in a row. This runs the page's sync once, on the next turn of the event loop, however many
// times it was asked for in this one.
#include <QObject>
#include <functional>

namespace vt::ui {

class SyncLater {
public:
    // `owner` outlives the object (it is normally the owner's member); a sync still queued when the
    // owner goes away is dropped with it.
    SyncLater(QObject* owner, std::function<void()> run) : owner_(owner), run_(std::move(run)) {}
    void schedule() {
        if (pending_) return;
        pending_ = true;
        QMetaObject::invokeMethod(
            owner_,
            [this] {
                pending_ = false;
                run_();
            },
            Qt::QueuedConnection);
    }
    bool pending() const { return pending_; }

private:
    QObject* owner_;
    std::function<void()> run_;
    bool pending_ = false;
};

}  // namespace vt::ui

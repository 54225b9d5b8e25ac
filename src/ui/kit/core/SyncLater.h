#pragma once
// A page's refresh, run once per turn of the event loop however many of the model's fields changed in
// that turn: a sample that assigns five fields brings one sync. The owner connects the model's
// signals to schedule(); the call is dropped with the owner.
#include <QMetaObject>
#include <QObject>
#include <functional>

namespace vt::ui {

class SyncLater {
public:
    SyncLater(QObject* owner, std::function<void()> sync) : owner_(owner), sync_(std::move(sync)) {}
    SyncLater(const SyncLater&) = delete;
    SyncLater& operator=(const SyncLater&) = delete;

    void schedule() {
        if (pending_) return;
        pending_ = true;
        QMetaObject::invokeMethod(
            owner_,
            [this] {
                pending_ = false;
                sync_();
            },
            Qt::QueuedConnection);
    }

private:
    QObject* owner_;
    std::function<void()> sync_;
    bool pending_ = false;
};

}  // namespace vt::ui

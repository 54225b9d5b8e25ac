#include "app/HookSteps.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

namespace vt {

HookSteps::HookSteps(std::function<bool()> hasSample, QObject* parent)
    : QObject(parent), hasSample_(std::move(hasSample)) {}

void HookSteps::add(Step step) {
    const auto at = std::upper_bound(steps_.begin(), steps_.end(), step.delay,
                                     [](double delay, const Step& s) { return delay < s.delay; });
    steps_.insert(at, std::move(step));
}

void HookSteps::start() {
    since_.start();
    // From the event loop, also for a step due at once: a step that quits must find the loop running.
    QMetaObject::invokeMethod(this, [this] { next(); }, Qt::QueuedConnection);
}

void HookSteps::sampleCame() {
    if (awaitsSample_) next();
}

double HookSteps::due(double delay, double before, double ranAt) { return std::max(delay, ranAt + (delay - before)); }

void HookSteps::next() {
    awaitsSample_ = false;
    if (done_ >= steps_.size()) return;
    const Step& step = steps_[done_];
    const double at = done_ == 0 ? step.delay : due(step.delay, steps_[done_ - 1].delay, lastRanAt_);
    const double now = double(since_.nsecsElapsed()) / 1e9;
    if (now < at) {
        QTimer::singleShot(int(std::ceil((at - now) * 1000)), this, [this] { next(); });
        return;
    }
    if (step.readsSample && hasSample_ && !hasSample_()) {
        awaitsSample_ = true;  // sampleCame() goes on
        return;
    }
    lastRanAt_ = now;
    ++done_;
    const std::function<void()> work = step.work;
    if (work) work();
    // On a later turn: what the work set in motion is shown first, and work that quit the application
    // ends it before anything else runs.
    QMetaObject::invokeMethod(this, [this] { next(); }, Qt::QueuedConnection);
}

}  // namespace vt

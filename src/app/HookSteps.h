#pragma once
// The delayed work of the screenshot and test hooks, run in the order of its delays. Each step waits for
// its delay, counted from when the hooks ran; a step that reads the sample (the app a hook names, the
// tray items' pictures) waits for the first sample as well; and each step keeps the distance its delay
// set from the step before it, should that one have run late. On a quiet machine that is exactly each
// delay. On a busy one, where the first sample can come after the delays a quiet one needs, the app a
// hook names is still found, and a later picture still shows the state the earlier steps set up (the
// quit confirmation opened for that app, say). Main thread only.
#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <vector>

namespace vt {

class HookSteps final : public QObject {
public:
    struct Step {
        double delay = 0;  // seconds after the hooks ran
        bool readsSample = false;
        std::function<void()> work;
    };

    // `hasSample` tells whether a sample has come.
    explicit HookSteps(std::function<bool()> hasSample, QObject* parent = nullptr);
    // Before `start`; steps of equal delay run in the order they were added.
    void add(Step step);
    // Counts the delays from now; the first step runs from the event loop, however soon it is due.
    void start();
    // A sample came: a step waiting for one runs.
    void sampleCame();

    // When the step after one that ran at `ranAt` (seconds after the start, with the delay `before`) is
    // due: at its own delay, and no sooner after that one than their delays are apart.
    static double due(double delay, double before, double ranAt);

private:
    void next();

    std::function<bool()> hasSample_;
    std::vector<Step> steps_;
    size_t done_ = 0;
    double lastRanAt_ = 0;
    bool awaitsSample_ = false;  // the next step waits for the first sample
    QElapsedTimer since_;
};

}  // namespace vt

#pragma once
// How background services hand results to the main thread. The Qt application posts with a queued call
// on the application object; tests and command-line tools post to a PostQueue they drain themselves.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace vt {

using MainPoster = std::function<void(std::function<void()>)>;

class PostQueue {
public:
    MainPoster poster();
    void post(std::function<void()> task);
    // Runs every task posted so far on the calling thread; returns how many ran.
    int drain();
    // Waits up to `timeoutSeconds` for at least one task, then drains.
    int waitAndDrain(double timeoutSeconds);

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace vt

#pragma once
// A stand-in for the application's main thread: one thread that runs the tasks posted to it, in order,
// and that a test can hold busy to see what waits for it.
#include <atomic>
#include <mutex>
#include <thread>

#include "base/MainPoster.h"

namespace vt::test {

class MainThread {
public:
    MainThread()
        : thread_([this] {
              while (!stop_) queue_.waitAndDrain(0.02);
              queue_.drain();
          }) {}
    ~MainThread() {
        stop_ = true;
        thread_.join();
    }
    MainThread(const MainThread&) = delete;
    MainThread& operator=(const MainThread&) = delete;

    MainPoster poster() {
        return [this](std::function<void()> task) {
            queue_.post([this, task = std::move(task)] {
                std::lock_guard busy(busy_);
                task();
            });
        };
    }
    // While the returned lock is held, posted tasks wait.
    std::unique_lock<std::mutex> hold() { return std::unique_lock(busy_); }

private:
    PostQueue queue_;
    std::mutex busy_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vt::test

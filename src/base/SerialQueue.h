#pragma once
// One worker thread running tasks in order, with an optional repeating timer on the same thread.
// Services with state (sampler, history store, agents monitor) each own one, so their state is touched
// from one thread only and needs no locks.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vt {

class SerialQueue {
public:
    using Task = std::function<void()>;
    using Duration = std::chrono::steady_clock::duration;

    // `nice` lowers the worker's priority (background work must not compete with the desktop).
    explicit SerialQueue(std::string name, int nice = 5);
    ~SerialQueue();  // runs the tasks already queued, then stops
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Task task);
    // Runs `task` on the queue and waits for it. Called from the queue's own thread it runs inline
    // instead of deadlocking.
    void sync(const Task& task);
    template <class F>
    auto syncResult(F&& f) -> decltype(f()) {
        using R = decltype(f());
        if constexpr (std::is_void_v<R>) {
            sync(std::forward<F>(f));
        } else {
            std::optional<R> out;
            sync([&] { out.emplace(f()); });
            return std::move(*out);
        }
    }
    bool isCurrent() const;

    // Replaces the timer: `handler` runs on the queue after `firstDelay`, then every `interval`.
    // `leeway` lets the kernel batch the wake-up (the worker's timer slack).
    void setTimer(Duration firstDelay, Duration interval, Task handler,
                  Duration leeway = std::chrono::milliseconds(1));
    void cancelTimer();

    const std::string& name() const { return name_; }

private:
    void run(int nice);

    std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    // Timer state, guarded by mutex_. A generation number lets a replaced timer's pending firing be dropped.
    bool timerOn_ = false;
    std::chrono::steady_clock::time_point timerDue_{};
    Duration timerInterval_{};
    Duration timerLeeway_{};
    std::shared_ptr<Task> timerHandler_;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace vt

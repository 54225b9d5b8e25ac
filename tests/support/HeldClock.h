#pragma once
// A clock whose reads wait until the test lets them go: work that reads the time on another thread can
// be held there while the test checks that its caller did not wait for it. A read that is never let go
// gives up after a minute, so a caller that does wait stalls the test instead of hanging it, and the
// read remembers that it was not let go.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/Clock.h"
#include "support/TestSupport.h"

namespace vt::test {

class HeldClock final : public Clock {
public:
    explicit HeldClock(Date at) : at_(at) {}
    Date now() const override {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, patienceSpan, [this] { return released_; })) readWhileHeld_ = true;
        return at_;
    }
    double uptime() const override { return 0; }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    // Whether a read gave up waiting: its caller waited for the held work.
    bool readWhileHeld() const {
        std::lock_guard lock(mutex_);
        return readWhileHeld_;
    }

private:
    const Date at_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool released_ = false;
    mutable bool readWhileHeld_ = false;
};

}  // namespace vt::test

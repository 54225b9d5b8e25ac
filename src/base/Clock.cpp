#include "base/Clock.h"

#include <cmath>
#include <ctime>
#include <sys/timex.h>


namespace vt {

namespace {

double secondsOn(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

double uptime() { return secondsOn(CLOCK_MONOTONIC); }

double sinceBoot() { return secondsOn(CLOCK_BOOTTIME); }

bool dateSynchronized(Date date) {
    // Reads the kernel's time-keeping state without changing it (no mode bits). A sandbox that refuses
    // the call leaves the date unconfirmed.
    timex state{};
    if (::adjtimex(&state) < 0 || (state.status & STA_UNSYNC)) return false;
    // The kernel vouches for its own clock, which it hands back with the state; a date read a moment
    // earlier agrees with it to well within a second.
    const double kernel = static_cast<double>(state.time.tv_sec) +
                          static_cast<double>(state.time.tv_usec) / ((state.status & STA_NANO) ? 1e9 : 1e6);
    return std::abs(kernel - unixSeconds(date)) < 1;
}

double unixSeconds(Date d) {
    return std::chrono::duration<double>(d.time_since_epoch()).count();
}

Date dateFromUnix(double seconds) {
    if (!std::isfinite(seconds)) seconds = 0;
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

const Clock& Clock::system() {
    static const SystemClock clock;
    return clock;
}

FakeClock::FakeClock(Date start, double uptimeStart) : now_(start), uptime_(uptimeStart) {}

Date FakeClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

double FakeClock::uptime() const {
    std::lock_guard lock(mutex_);
    return uptime_;
}

bool FakeClock::synchronized() const {
    std::lock_guard lock(mutex_);
    return synchronized_;
}

void FakeClock::setSynchronized(bool on) {
    std::lock_guard lock(mutex_);
    synchronized_ = on;
}

void FakeClock::advance(double seconds) {
    std::lock_guard lock(mutex_);
    now_ += std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    uptime_ += seconds;
}

void FakeClock::setNow(Date d) {
    std::lock_guard lock(mutex_);
    now_ = d;
}

}  // namespace vt

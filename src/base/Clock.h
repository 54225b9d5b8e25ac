#pragma once
// Wall-clock dates and the monotonic uptime that rates are measured against, behind one small
// interface so tests can drive time by hand.
#include <chrono>
#include <mutex>

namespace vt {

using Date = std::chrono::system_clock::time_point;

// Seconds since boot on the monotonic clock (it does not jump when the date is set).
double uptime();

// Seconds since 1970 as a double, and back.
double unixSeconds(Date d);
Date dateFromUnix(double seconds);

class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    virtual double uptime() const = 0;
    // The process-wide real clock.
    static const Clock& system();
};

class SystemClock final : public Clock {
public:
    Date now() const override { return std::chrono::system_clock::now(); }
    double uptime() const override { return vt::uptime(); }
};

// A clock that moves only when told to; safe to use from several threads.
class FakeClock final : public Clock {
public:
    explicit FakeClock(Date start = dateFromUnix(1'700'000'000), double uptimeStart = 1000);
    Date now() const override;
    double uptime() const override;
    void advance(double seconds);  // moves both the date and the uptime
    void setNow(Date d);           // moves the date only (a clock set by hand)

private:
    mutable std::mutex mutex_;
    Date now_;
    double uptime_;
};

}  // namespace vt

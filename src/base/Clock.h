#pragma once
// Wall-clock dates, the monotonic uptime that rates are measured against and the boot clock that
// counts time asleep too, behind one small interface so tests can drive time by hand. Beside them, the
// one witness of its date a Linux computer has that does not take it from the date's own source: the
// kernel's word that a time server keeps it. The battery-backed hardware clock is no such witness:
// Linux sets the date from it at boot, so the two agree whenever nothing else set the date, right or
// wrong.
#include <chrono>
#include <mutex>

namespace vt {

using Date = std::chrono::system_clock::time_point;

// Seconds since boot on the monotonic clock (it does not jump when the date is set, nor run while the
// computer sleeps).
double uptime();
// Seconds since boot on the boot clock: like the monotonic one, but it runs on while the computer sleeps.
double sinceBoot();
// Whether the kernel holds its date as kept by a time server (its synchronisation flag is clear) and
// `date` is that date. Setting the date by hand, or a date taken from a wrong hardware clock at boot,
// leaves the flag set until a time server confirms one; a program's own wrong clock reads another date
// than the kernel's.
bool dateSynchronized(Date date);

// Seconds since 1970 as a double, and back.
double unixSeconds(Date d);
Date dateFromUnix(double seconds);

class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    virtual double uptime() const = 0;
    // Time that really passed, asleep or awake, whatever the date says.
    virtual double sinceBoot() const { return uptime(); }
    // Whether the date is vouched for by a time server (see dateSynchronized()).
    virtual bool synchronized() const { return true; }
    // The process-wide real clock.
    static const Clock& system();
};

class SystemClock final : public Clock {
public:
    Date now() const override { return std::chrono::system_clock::now(); }
    double uptime() const override { return vt::uptime(); }
    double sinceBoot() const override { return vt::sinceBoot(); }
    bool synchronized() const override { return dateSynchronized(now()); }
};

// A clock that moves only when told to; safe to use from several threads. Its uptime is also its boot
// clock, and its date counts as synchronised unless a test says otherwise, so a date set by hand is
// taken as put right.
class FakeClock final : public Clock {
public:
    explicit FakeClock(Date start = dateFromUnix(1'700'000'000), double uptimeStart = 1000);
    Date now() const override;
    double uptime() const override;
    double sinceBoot() const override { return uptime(); }
    bool synchronized() const override;
    void advance(double seconds);  // moves the date and the uptime
    void setNow(Date d);           // moves the date only (a clock set by hand)
    void setSynchronized(bool on);

private:
    mutable std::mutex mutex_;
    Date now_;
    double uptime_;
    bool synchronized_ = true;
};

}  // namespace vt

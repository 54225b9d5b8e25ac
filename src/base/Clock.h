#pragma once
// Wall-clock dates, the monotonic uptime that rates are measured against and the boot clock that
// counts time asleep too, behind one small interface so tests can drive time by hand. Beside them, the
// two witnesses a Linux computer has of its date: the kernel's word that a time server keeps it, and the
// battery-backed hardware clock, which ran on while the computer was off.
#include <chrono>
#include <mutex>
#include <optional>

#include "base/SysRoot.h"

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
// The battery-backed hardware clock (rtc0) in seconds since 1970, read through `root`; absent without
// one. Setting the date by hand does not move it, nor does a program's own wrong clock.
std::optional<double> hardwareClock(const SysRoot& root = SysRoot::real());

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
    // The hardware clock now, in seconds since 1970 (see hardwareClock()); absent without one.
    virtual std::optional<double> hardwareClock() const { return std::nullopt; }
    // The process-wide real clock.
    static const Clock& system();
};

class SystemClock final : public Clock {
public:
    Date now() const override { return std::chrono::system_clock::now(); }
    double uptime() const override { return vt::uptime(); }
    double sinceBoot() const override { return vt::sinceBoot(); }
    bool synchronized() const override { return dateSynchronized(now()); }
    std::optional<double> hardwareClock() const override { return vt::hardwareClock(); }
};

// A clock that moves only when told to; safe to use from several threads. Its uptime is also its boot
// clock, and its date counts as synchronised unless a test says otherwise, so a date set by hand is
// taken as put right. It has no hardware clock unless a test gives it one, which then runs on with the
// uptime and stays where it is when the date alone is set.
class FakeClock final : public Clock {
public:
    explicit FakeClock(Date start = dateFromUnix(1'700'000'000), double uptimeStart = 1000);
    Date now() const override;
    double uptime() const override;
    double sinceBoot() const override { return uptime(); }
    bool synchronized() const override;
    std::optional<double> hardwareClock() const override;
    void advance(double seconds);  // moves the date, the uptime and the hardware clock
    void setNow(Date d);           // moves the date only (a clock set by hand)
    void setSynchronized(bool on);
    void setHardwareClock(std::optional<double> seconds);

private:
    mutable std::mutex mutex_;
    Date now_;
    double uptime_;
    bool synchronized_ = true;
    std::optional<double> hardware_;
};

}  // namespace vt

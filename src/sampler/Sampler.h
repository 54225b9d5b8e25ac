#pragma once
// The heartbeat: one serial queue with a repeating timer; every tick reads one Snapshot and hands it to
// the main thread. One Sampler per process, owned by the application state.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "base/Clock.h"
#include "base/Completion.h"
#include "base/MainPoster.h"
#include "base/SerialQueue.h"
#include "records/Snapshot.h"
#include "sampler/SamplingSchedule.h"

namespace vt {

class Sampler {
public:
    // Delivered on the main thread, through the poster.
    using SnapshotHandler = OnMainThread<std::function<void(std::shared_ptr<const Snapshot>)>>;

    // `post` carries each tick's snapshot to the main thread. `sources` read the machine (this machine's
    // are MachineSources, wired in by the application); `clock` stamps the snapshots and times the
    // cadences.
    Sampler(MainPoster post, std::unique_ptr<SamplingSchedule::Sources> sources,
            const Clock& clock = Clock::system());
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // Starts (or restarts) the timer with its first tick at once. Returns at once.
    void start(double interval);
    // A new period with its first tick one period from now; the same period changes nothing. Returns at
    // once. An interval that is not a usable period (see isUsableInterval) keeps the timer as it is.
    void setInterval(double interval);

    // Background mode: the window and the panel are hidden, so the read does less.
    bool background() const;
    void setBackground(bool on);

    // Runs on the main thread with every tick's snapshot. Set it before start().
    void setOnSnapshot(SnapshotHandler handler);

    // One read now, on the sampler's queue (behind a tick in progress), without a debug line and
    // without calling the handler. For callers off the queue (the control server).
    std::shared_ptr<const Snapshot> sampleNow();
    // The snapshot of the last read; null before the first.
    std::shared_ptr<const Snapshot> lastSnapshot() const;

    // VANTORY_DEBUG is set (to anything, even empty): each tick writes its cost to standard error.
    static bool debug();
    // A period of 10 ms to one day. Anything else (not a number, infinite, zero, negative, or so long
    // that the timer arithmetic would overflow) is refused.
    static bool isUsableInterval(double interval);
    // How late the kernel may wake the timer: 15 % of the period.
    static std::chrono::milliseconds leeway(double interval);
    // The debug line for a tick that cost `selfMs` and `childrenMs` of CPU time.
    static std::string timingLine(double selfMs, double childrenMs, bool background);

private:
    void restartTimer(double interval, bool immediately);  // on the queue
    void tick();                                          // on the queue
    std::shared_ptr<const Snapshot> read();               // on the queue

    MainPoster post_;
    const Clock& clock_;

    // Touched on the queue only.
    SamplingSchedule schedule_;
    double interval_ = 2.0;

    mutable std::mutex devLock_;  // guards background_ only
    bool background_ = false;

    mutable std::mutex handlerLock_;  // set on the main thread, read on the queue
    SnapshotHandler onSnapshot_;

    mutable std::mutex lastLock_;  // written on the queue, read from any thread
    std::shared_ptr<const Snapshot> lastSnapshot_;

    // Last, so it is destroyed first: its thread stops before the fields its tasks use go away.
    SerialQueue queue_;
};

}  // namespace vt

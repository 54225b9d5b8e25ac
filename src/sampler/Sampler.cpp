#include "sampler/Sampler.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "fmt/Fmt.h"

namespace vt {

namespace {

double cpuMilliseconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

// CPU load is the change between two readings of the kernel's counters, so the very first reading has
// nothing to compare with. Long enough for every processor to count some 25 clock ticks, short enough
// that the first figures still arrive at once.
constexpr auto kFirstCPUInterval = std::chrono::milliseconds(250);

std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

Sampler::Sampler(MainPoster post, std::unique_ptr<SamplingSchedule::Sources> sources, const Clock& clock)
    : post_(std::move(post)), clock_(clock), schedule_(std::move(sources), clock_), queue_("vantory.sampler") {}

Sampler::~Sampler() { queue_.cancelTimer(); }

bool Sampler::debug() {
    static const bool on = std::getenv("VANTORY_DEBUG") != nullptr;
    return on;
}

bool Sampler::isUsableInterval(double interval) {
    return std::isfinite(interval) && interval >= 0.01 && interval <= 86400;
}

std::chrono::milliseconds Sampler::leeway(double interval) {
    return std::chrono::milliseconds(static_cast<int64_t>(150 * interval));
}

std::string Sampler::timingLine(double selfMs, double childrenMs, bool background) {
    return "tick self " + Fmt::fixed(selfMs, 1) + " ms, children " + Fmt::fixed(childrenMs, 1) + " ms, bg " +
           (background ? "yes" : "no") + "\n";
}

void Sampler::start(double interval) {
    queue_.async([this, interval] {
        if (!isUsableInterval(interval)) return;
        restartTimer(interval, true);
    });
}

void Sampler::setInterval(double interval) {
    queue_.async([this, interval] {
        if (interval == interval_ || !isUsableInterval(interval)) return;
        restartTimer(interval, false);
    });
}

void Sampler::restartTimer(double interval, bool immediately) {
    interval_ = interval;
    queue_.cancelTimer();
    auto period = seconds(interval);
    queue_.setTimer(immediately ? std::chrono::steady_clock::duration::zero() : period, period, [this] { tick(); },
                    leeway(interval));
}

bool Sampler::background() const {
    std::lock_guard lock(devLock_);
    return background_;
}

void Sampler::setBackground(bool on) {
    std::lock_guard lock(devLock_);
    background_ = on;
}

void Sampler::setOnSnapshot(SnapshotHandler handler) {
    std::lock_guard lock(handlerLock_);
    onSnapshot_ = std::move(handler);
}

std::shared_ptr<const Snapshot> Sampler::sampleNow() {
    return queue_.syncResult([this] { return read(); });
}

std::shared_ptr<const Snapshot> Sampler::lastSnapshot() const {
    std::lock_guard lock(lastLock_);
    return lastSnapshot_;
}

void Sampler::tick() {
    std::shared_ptr<const Snapshot> snapshot;
    if (debug()) {
        double self = cpuMilliseconds(RUSAGE_SELF), children = cpuMilliseconds(RUSAGE_CHILDREN);
        snapshot = read();
        double selfAfter = cpuMilliseconds(RUSAGE_SELF), childrenAfter = cpuMilliseconds(RUSAGE_CHILDREN);
        std::string line = timingLine(selfAfter - self, childrenAfter - children, background());
        [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
    } else {
        snapshot = read();
    }
    SnapshotHandler handler;
    {
        std::lock_guard lock(handlerLock_);
        handler = onSnapshot_;
    }
    if (post_)
        post_([handler = std::move(handler), snapshot = std::move(snapshot)] {
            if (handler) handler(snapshot);
        });
}

std::shared_ptr<const Snapshot> Sampler::read() {
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->time = clock_.now();
    snapshot->cpu = schedule_.sources().cpu();
    // Only this queue writes lastSnapshot_, so reading it here needs no lock. The first read's CPU
    // reading only primes the counters: it takes a second one a moment later, so that no published
    // sample reports an unmeasured CPU as an idle one. Every process's counters are primed with the
    // machine's, so the first sample's apps carry measured rates too, not a 0 % for every app.
    if (!lastSnapshot_ && snapshot->cpu.cores.empty()) {
        schedule_.sources().primeProcesses();
        std::this_thread::sleep_for(kFirstCPUInterval);
        snapshot->cpu = schedule_.sources().cpu();
    }
    snapshot->memory = schedule_.sources().memory();
    schedule_.read(*snapshot, [this] { return background(); }, lastSnapshot_.get());
    std::shared_ptr<const Snapshot> done = std::move(snapshot);
    {
        std::lock_guard lock(lastLock_);
        lastSnapshot_ = done;
    }
    return done;
}

}  // namespace vt

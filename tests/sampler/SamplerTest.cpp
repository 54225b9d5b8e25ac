#include "sampler/Sampler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>
#include <thread>
#include <vector>

#include "CountingSources.h"
#include "sampler/linux/CPUReader.h"
#include "sampler/linux/MachineSources.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

// Tests against the real clock are in "SamplerLive": scripts/test runs those one at a time.
using Steady = std::chrono::steady_clock;
double since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

// A main-thread stand-in that notes when each tick's delivery was posted, then queues it for the test
// thread to run.
class Deliveries {
public:
    MainPoster poster() {
        return [this](std::function<void()> task) {
            main_.post(std::move(task));
            {
                std::lock_guard lock(mutex_);
                times_.push_back(Steady::now());
            }
            changed_.notify_all();
        };
    }
    // Waits until `n` deliveries were posted; the time of the n-th, or nullopt after `timeout` seconds. A
    // tick reads the whole machine: on a busy one that can take seconds.
    std::optional<Steady::time_point> waitFor(size_t n, double timeout = test::patience) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::duration<double>(timeout), [&] { return times_.size() >= n; }))
            return std::nullopt;
        return times_[n - 1];
    }
    size_t count() {
        std::lock_guard lock(mutex_);
        return times_.size();
    }
    PostQueue main_;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Steady::time_point> times_;
};

TEST(SamplerLive, FirstTickComesAtOnceAndReachesTheMainThread) {
    Deliveries d;
    Sampler sampler(d.poster(), std::make_unique<MachineSources>());
    std::vector<std::shared_ptr<const Snapshot>> got;
    std::thread::id mainThread = std::this_thread::get_id(), handlerThread;
    sampler.setOnSnapshot(OnMainThread([&](std::shared_ptr<const Snapshot> s) {
        got.push_back(std::move(s));
        handlerThread = std::this_thread::get_id();
    }));
    sampler.start(3600);
    ASSERT_TRUE(d.waitFor(1));  // within the wait's minute: not an hour later
    EXPECT_EQ(d.main_.drain(), 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(handlerThread, mainThread);
    EXPECT_EQ(got[0], sampler.lastSnapshot());
    EXPECT_GT(got[0]->memory.total, 0u);
    // The first tick is already measured: its CPU reader was primed a moment before.
    EXPECT_EQ(static_cast<long>(got[0]->cpu.cores.size()), sysconf(_SC_NPROCESSORS_ONLN));
}

TEST(SamplerLive, TheSameIntervalAddsNoTickAndDoesNotRestartTheTimer) {
    Deliveries d;
    Sampler sampler(d.poster(), std::make_unique<MachineSources>());
    sampler.start(0.5);
    auto first = d.waitFor(1);
    ASSERT_TRUE(first);
    // Restarting would postpone every tick (a call every 0.1 s never lets 0.5 s pass): the ticks keep
    // coming while the calls go on. An immediate restart would add a tick for every call: ticks come
    // about once in five calls, and fewer on a busy machine, where the niced sampler falls behind.
    auto from = Steady::now();
    size_t calls = 0;
    while (d.count() < 4 && since(from) < 60) {
        sampler.setInterval(0.5);
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const size_t ticks = d.count() - 1;
    EXPECT_GE(ticks, 3u);
    EXPECT_LT(ticks, calls);
}

TEST(SamplerLive, ANewIntervalsFirstTickComesOneIntervalLater) {
    Deliveries d;
    Sampler sampler(d.poster(), std::make_unique<MachineSources>());
    std::vector<Date> taken;  // when each delivered tick read the machine
    sampler.setOnSnapshot(OnMainThread([&](std::shared_ptr<const Snapshot> s) { taken.push_back(s->time); }));
    sampler.start(0.1);
    ASSERT_TRUE(d.waitFor(2));
    sampler.setInterval(1.2);
    const Date changed = std::chrono::system_clock::now();
    // Ticks under way when the call was made read the machine before it; the first that read it after the
    // call comes an interval later.
    std::optional<Date> next;
    for (size_t n = d.count() + 1; !next; ++n) {
        ASSERT_TRUE(d.waitFor(n));
        d.main_.drain();
        for (Date t : taken)
            if (t >= changed && !next) next = t;
    }
    EXPECT_GE(std::chrono::duration<double>(*next - changed).count(), 1.1);
}

TEST(SamplerLive, SetIntervalOnANeverStartedSampler) {
    Deliveries d;
    Sampler sampler(d.poster(), std::make_unique<MachineSources>());
    sampler.setInterval(2.0);  // the stored interval: nothing starts
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(d.count(), 0u);
    auto called = Steady::now();
    sampler.setInterval(0.6);
    auto first = d.waitFor(1);
    ASSERT_TRUE(first);
    EXPECT_GE(std::chrono::duration<double>(*first - called).count(), 0.5);
}

TEST(SamplerLive, UnusableIntervalsKeepThePreviousTimer) {
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0, -1,
                          1e-9, 1e12};
    for (double interval : bad) EXPECT_FALSE(Sampler::isUsableInterval(interval)) << interval;
    EXPECT_TRUE(Sampler::isUsableInterval(2));

    Deliveries d;
    Sampler sampler(d.poster(), std::make_unique<MachineSources>());
    for (double interval : bad) sampler.start(interval);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(d.count(), 0u);  // nothing started

    sampler.start(0.2);
    ASSERT_TRUE(d.waitFor(1));
    for (double interval : bad) sampler.setInterval(interval);
    ASSERT_TRUE(d.waitFor(4));  // still ticking every 0.2 s
}

TEST(SamplerLive, TickWithoutHandlerStillReadsAndPosts) {
    Deliveries d;
    Sampler sampler(d.poster(), std::make_unique<MachineSources>());
    EXPECT_EQ(sampler.lastSnapshot(), nullptr);
    sampler.start(30);
    ASSERT_TRUE(d.waitFor(1));
    EXPECT_EQ(d.main_.drain(), 1);
    EXPECT_NE(sampler.lastSnapshot(), nullptr);
}

TEST(Sampler, SampleNowReturnsWithoutDeliveringAndStampsWithTheClock) {
    Deliveries d;
    FakeClock clock(dateFromUnix(1'800'000'000));
    Sampler sampler(d.poster(), std::make_unique<MachineSources>(SysRoot::real(), clock), clock);
    int calls = 0;
    sampler.setOnSnapshot(OnMainThread([&](std::shared_ptr<const Snapshot>) { ++calls; }));
    auto first = sampler.sampleNow();
    auto second = sampler.sampleNow();
    EXPECT_EQ(second, sampler.lastSnapshot());
    EXPECT_EQ(second->time, dateFromUnix(1'800'000'000));
    EXPECT_EQ(static_cast<long>(first->cpu.cores.size()), sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(static_cast<long>(second->cpu.cores.size()), sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(d.count(), 0u);
    EXPECT_EQ(d.main_.drain(), 0);
    EXPECT_EQ(calls, 0);
}

// The CPU read of a tick blocks on a FIFO standing in for /proc/stat until the test feeds it, so the
// test decides how long a read takes.
class SlowStat {
public:
    SlowStat() : fifo_(dir_ / "proc/stat") {
        dir_.write("proc/loadavg", "0.5 0.5 0.5 1/1 1\n");
        EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    }
    SysRoot root() const { return SysRoot::at(dir_.path()); }
    // Waits until a read has the FIFO open and returns the write end: the read now blocks until the
    // test writes and closes it.
    int reader(double timeout = test::patience) {
        auto from = Steady::now();
        int fd;
        while ((fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && since(from) < timeout)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return fd;
    }
    // Lets every read still waiting on the FIFO finish (with an empty file), so a failed test cannot hang.
    void release() {
        auto from = Steady::now();
        while (since(from) < 1) {
            int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    static void finish(int fd, const std::string& text) {
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    }

private:
    test::TempDir dir_;
    std::string fifo_;
};

TEST(SamplerLive, SampleNowWaitsBehindASlowTick) {
    SlowStat stat;
    Deliveries d;
    // Sources that read no files but the CPU's, so the CPU read is the only one that meets the FIFO.
    CPUReader cpu(stat.root());
    auto sources = std::make_unique<test::CountingSources>();
    sources->cpuRead = [&cpu] { return cpu.read(); };
    // Primed before the sampler starts, so that the tick's one CPU reading is a measurement.
    std::thread prime([&stat] { SlowStat::finish(stat.reader(), "cpu  1 0 1 10\ncpu0 1 0 1 10\n"); });
    cpu.read();
    prime.join();
    Sampler sampler(d.poster(), std::move(sources));
    sampler.start(60);
    int tickRead = stat.reader();
    ASSERT_GE(tickRead, 0);  // the tick is inside its read now

    auto now = std::async(std::launch::async, [&] { return sampler.sampleNow(); });
    struct Release {
        SlowStat& stat;
        ~Release() { stat.release(); }
    } release{stat};
    EXPECT_EQ(now.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_EQ(d.count(), 0u);

    SlowStat::finish(tickRead, "cpu  1 0 1 10\ncpu0 1 0 1 10\n");
    ASSERT_TRUE(d.waitFor(1));  // the tick is over, so the next reader of the FIFO is sampleNow's
    int sampleRead = stat.reader();
    ASSERT_GE(sampleRead, 0);
    SlowStat::finish(sampleRead, "cpu  2 0 2 20\ncpu0 2 0 2 20\n");
    ASSERT_EQ(now.wait_for(test::patienceSpan), std::future_status::ready);
    auto snapshot = now.get();
    ASSERT_EQ(snapshot->cpu.cores.size(), 1u);
    EXPECT_NEAR(snapshot->cpu.cores[0], 2.0 / 12, 1e-12);  // measured against the tick's counters
    EXPECT_EQ(snapshot, sampler.lastSnapshot());
    EXPECT_EQ(d.count(), 1u);  // sampleNow delivers nothing
}

// CPU figures come from two readings. The sampler's very first read takes both, so nothing it publishes
// has an unmeasured CPU (no cores, 0 %) that the headline would call calm; later reads take one each.
// The processes' counters are primed with the machine's, so the first sample's apps are measured too.
TEST(Sampler, TheFirstSampleCarriesAMeasuredCPU) {
    auto sources = std::make_unique<test::CountingSources>();
    test::CountingSources* src = sources.get();
    int cpuReads = 0;
    std::vector<int> primedAtCPURead;
    sources->cpuRead = [&cpuReads, &primedAtCPURead, src] {
        primedAtCPURead.push_back(src->count("primeProcesses"));
        CPUStat s;
        s.load = {30, 28, 20};
        if (++cpuReads == 1) return s;  // a first reading only primes the counters
        s.total = 0.97;
        s.cores = {0.95, 0.99};
        return s;
    };
    Sampler sampler(PostQueue().poster(), std::move(sources));
    auto first = sampler.sampleNow();
    EXPECT_EQ(first->cpu.cores, (std::vector<double>{0.95, 0.99}));
    EXPECT_EQ(first->cpu.total, 0.97);
    EXPECT_EQ(first->mood(), Snapshot::Mood::strained);
    EXPECT_EQ(src->processCalls.size(), 1u);
    sampler.sampleNow();
    EXPECT_EQ(cpuReads, 3);
    EXPECT_EQ(primedAtCPURead, (std::vector<int>{0, 1, 1}));
}

TEST(Sampler, LeewayAndTimingLine) {
    EXPECT_EQ(Sampler::leeway(5), std::chrono::milliseconds(750));
    EXPECT_EQ(Sampler::leeway(1), std::chrono::milliseconds(150));
    EXPECT_EQ(Sampler::leeway(2), std::chrono::milliseconds(300));
    EXPECT_EQ(Sampler::timingLine(1.25, 0, true), "tick self 1.2 ms, children 0.0 ms, bg yes\n");
    EXPECT_EQ(Sampler::timingLine(12.36, 3.05, false), "tick self 12.4 ms, children 3.0 ms, bg no\n");
}

TEST(Sampler, BackgroundFlag) {
    Sampler sampler(PostQueue().poster(), std::make_unique<MachineSources>());
    EXPECT_FALSE(sampler.background());
    sampler.setBackground(true);
    EXPECT_TRUE(sampler.background());
}

}  // namespace
}  // namespace vt

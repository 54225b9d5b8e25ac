// Which source each read asks, in both modes, with a clock moved by hand and sources that only count.
#include "sampler/SamplingSchedule.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "CountingSources.h"
#include "sampler/Sampler.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

// One schedule fed by counting sources; each read hands the previous snapshot back, as the sampler does.
struct Harness {
    FakeClock clock;
    test::CountingSources* src;
    SamplingSchedule schedule;
    bool background = false;
    std::optional<Snapshot> last;

    Harness() : Harness(std::make_unique<test::CountingSources>()) {}
    explicit Harness(std::unique_ptr<test::CountingSources> s) : src(s.get()), schedule(std::move(s), clock) {}

    // One read, then `step` seconds pass.
    Snapshot read(double step = 2) {
        Snapshot s;
        schedule.read(s, [this] { return background; }, last ? &*last : nullptr);
        last = s;
        clock.advance(step);
        return s;
    }
    // The reads (1-based) of the next `n` on which `counter` moved.
    std::vector<int> readsThatAsked(const std::string& counter, int n, double step = 2) {
        std::vector<int> out;
        for (int i = 1; i <= n; ++i) {
            int before = src->count(counter);
            read(step);
            if (src->count(counter) != before) out.push_back(i);
        }
        return out;
    }
};

std::vector<int> every(int first, int stride, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; i += stride) out.push_back(i);
    return out;
}

TEST(SamplingSchedule, TheFirstReadAsksEverySource) {
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "background" : "normal");
        Harness h;
        h.background = background;
        Snapshot s = h.read();
        for (const char* source : {"gpu", "disk", "network", "fans", "temperatures", "battery", "gpuWatts",
                                   "systemPower", "agents", "apps", "bluetooth"})
            EXPECT_EQ(h.src->count(source), 1) << source;
        EXPECT_EQ(h.src->count("audio"), background ? 0 : 1) << "the sound server is never asked in background";
        ASSERT_EQ(h.src->processCalls.size(), 1u);
        EXPECT_TRUE(h.src->processCalls[0].network);
        EXPECT_EQ(h.src->processCalls[0].gpu, !background) << "in background only every sixth read's GPU time";
        EXPECT_EQ(h.schedule.tickCount(), 1u);

        EXPECT_EQ(s.processes.size(), 2u);
        EXPECT_EQ(s.hiddenProcesses, 1);
        EXPECT_DOUBLE_EQ(s.power.apps, 7) << "the processes' energy added up";
        EXPECT_EQ(s.power.system, 20);
        EXPECT_EQ(s.power.gpu, 12);
        ASSERT_EQ(s.apps.size(), 1u);
        EXPECT_EQ(s.apps[0].id, "agent:Codex") << "the grouper is given the tracker's members";
        ASSERT_EQ(s.agents.size(), 1u);
        EXPECT_EQ(s.bluetooth.size(), 1u);
        EXPECT_EQ(s.audio.size(), background ? 0u : 1u);
        EXPECT_TRUE(s.battery.present);
        ASSERT_TRUE(s.sensors.cpu);
        EXPECT_EQ(s.sensors.fans.size(), 1u);
        ASSERT_EQ(h.src->batteryTemperatures.size(), 1u);
        EXPECT_EQ(h.src->batteryTemperatures[0], 31) << "the battery is given the temperature just read";
        EXPECT_EQ(h.src->volumeEvery, std::vector<double>{background ? 120.0 : 30.0});
    }
}

// The battery's temperature is one reading, the same in the sensors' list as on the battery: its own
// where it reports one, else the sensor that stands in for it.
TEST(SamplingSchedule, TheBatteryHasOneTemperature) {
    const struct {
        bool sensor;
        std::optional<double> own, shown;
    } cases[] = {
        {true, std::nullopt, 31},
        {false, 32, 32},
        {true, 32, 32},
        {false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto sources = std::make_unique<test::CountingSources>();
        sources->batterySensor = c.sensor;
        sources->batteryOwnTemperature = c.own;
        Harness h(std::move(sources));
        for (int read = 0; read < 2; ++read) {  // a fresh reading and a cached one
            Snapshot s = h.read();
            EXPECT_EQ(s.sensors.battery, c.shown) << "sensor " << c.sensor << ", own " << c.own.value_or(0);
            EXPECT_EQ(s.battery.temperature, c.shown) << "sensor " << c.sensor << ", own " << c.own.value_or(0);
        }
    }
}

TEST(SamplingSchedule, CadencesWithTwoSecondTicks) {
    struct Case {
        const char* source;
        std::vector<int> reads;
    };
    // 8 s is not more than 9.5, 10 s is; 4 s is not more than 5.5, 6 s is; 60 s is not more than 60.
    const Case cases[] = {
        {"temperatures", every(1, 5, 63)}, {"battery", every(1, 5, 63)}, {"audio", every(1, 5, 63)},
        {"bluetooth", every(1, 31, 63)},   {"fans", every(1, 1, 63)},    {"gpuWatts", every(1, 1, 63)},
        {"systemPower", every(1, 1, 63)},  {"agents", every(1, 1, 63)},  {"apps", every(1, 1, 63)},
    };
    for (const auto& c : cases) {
        Harness h;
        EXPECT_EQ(h.readsThatAsked(c.source, 63), c.reads) << c.source;
    }

    Harness h;
    h.readsThatAsked("gpu", 63);
    std::vector<int> network;
    for (size_t i = 0; i < h.src->processCalls.size(); ++i) {
        EXPECT_TRUE(h.src->processCalls[i].gpu);
        if (h.src->processCalls[i].network) network.push_back(static_cast<int>(i) + 1);
    }
    EXPECT_EQ(h.src->processCalls.size(), 63u) << "every read samples the processes";
    EXPECT_EQ(network, every(1, 3, 63)) << "per-process network every third read";
    EXPECT_EQ(h.schedule.tickCount(), 63u);
}

TEST(SamplingSchedule, ACachedReadingStandsInUntilItsSourceIsDue) {
    Harness h;
    Snapshot first = h.read();
    Snapshot second = h.read();
    EXPECT_EQ(second.sensors.cpu, first.sensors.cpu);
    EXPECT_EQ(second.sensors.fans[0].rpm, 2) << "but the fans are fresh";
    EXPECT_EQ(second.battery, first.battery);
    EXPECT_EQ(second.audio, first.audio);
    EXPECT_EQ(second.bluetooth, first.bluetooth);
}

TEST(SamplingSchedule, BackgroundReusesEveryOtherRead) {
    Harness h;
    for (int i = 0; i < 4; ++i) h.read();
    ASSERT_EQ(h.schedule.tickCount(), 4u);
    h.background = true;

    // Reads 5 to 12: absent means the previous processes, apps and sessions are reused.
    const std::optional<bool> expected[] = {std::nullopt, true, std::nullopt, false,
                                            std::nullopt, false, std::nullopt, true};
    for (const auto& gpu : expected) {
        Snapshot previous = *h.last;
        size_t calls = h.src->processCalls.size();
        int agents = h.src->count("agents"), apps = h.src->count("apps");
        Snapshot s = h.read();
        SCOPED_TRACE("read " + std::to_string(h.schedule.tickCount()));
        if (!gpu) {
            EXPECT_EQ(h.src->processCalls.size(), calls) << "reused";
            EXPECT_EQ(h.src->count("agents"), agents);
            EXPECT_EQ(h.src->count("apps"), apps);
            EXPECT_EQ(s.processes, previous.processes);
            EXPECT_EQ(s.hiddenProcesses, previous.hiddenProcesses);
            EXPECT_EQ(s.apps, previous.apps);
            EXPECT_EQ(s.agents.size(), previous.agents.size());
            EXPECT_EQ(s.agents[0].pid, previous.agents[0].pid);
            EXPECT_DOUBLE_EQ(s.power.apps, previous.power.apps);
        } else {
            ASSERT_EQ(h.src->processCalls.size(), calls + 1) << "sampled afresh";
            EXPECT_EQ(h.src->processCalls.back().gpu, *gpu);
            EXPECT_NE(s.processes, previous.processes);
            EXPECT_EQ(s.agents[0].pid, s.processes[0].pid);
        }
        EXPECT_EQ(s.bluetooth, previous.bluetooth) << "from the cache on every read";
        EXPECT_EQ(h.src->volumeEvery.back(), 120);
    }
    EXPECT_EQ(h.schedule.tickCount(), 12u);
}

TEST(SamplingSchedule, WithoutAPreviousSnapshotBackgroundSamplesAfresh) {
    Harness h;
    h.read();
    h.background = true;
    ASSERT_EQ(h.schedule.tickCount() % 2, 1u);
    h.read();  // count before it odd: fresh
    ASSERT_EQ(h.src->processCalls.size(), 2u);
    h.last.reset();  // count before the next is even, but nothing to reuse
    Snapshot s = h.read();
    EXPECT_EQ(h.src->processCalls.size(), 3u);
    EXPECT_EQ(s.processes[0].pid, 3);
    EXPECT_FALSE(h.src->processCalls.back().gpu) << "new count 3 is no multiple of 6";
}

TEST(SamplingSchedule, AnExtraReadShiftsWhichReadsRest) {
    // A sample taken between two ticks (the control server's) counts like a tick.
    std::vector<size_t> plain, shifted;
    for (bool extra : {false, true}) {
        Harness h;
        h.background = true;
        h.read();  // no previous snapshot: fresh
        if (extra) h.read(0);
        auto& out = extra ? shifted : plain;
        for (int i = 0; i < 4; ++i) {
            size_t before = h.src->processCalls.size();
            h.read();
            out.push_back(h.src->processCalls.size() - before);
        }
    }
    EXPECT_EQ(plain, (std::vector<size_t>{1, 0, 1, 0}));
    EXPECT_EQ(shifted, (std::vector<size_t>{0, 1, 0, 1}));
}

TEST(SamplingSchedule, BackgroundCadences) {
    struct Case {
        const char* source;
        std::vector<int> reads;
    };
    // 28 s is not more than 29.5, 30 s is; 300 s is not more than 300, 302 s is.
    const Case cases[] = {
        {"temperatures", every(1, 15, 160)}, {"battery", every(1, 15, 160)}, {"bluetooth", every(1, 151, 160)},
        {"fans", every(1, 1, 160)},          {"audio", {}},                  {"gpuWatts", {1}},
        {"systemPower", every(1, 1, 160)},   {"agents", every(2, 2, 160)},
    };
    for (auto c : cases) {
        // The first read has nothing to reuse and the second's count before it is odd: both fresh.
        if (std::string(c.source) == "agents") c.reads.insert(c.reads.begin(), 1);
        Harness h;
        h.background = true;
        EXPECT_EQ(h.readsThatAsked(c.source, 160), c.reads) << c.source;
    }
}

// A network read that falls due on a resting read is made on the next fresh one, and the cadence counts
// from there: at 5 s a read, every 30 s would fall on a resting read each time.
TEST(SamplingSchedule, ANetworkReadDueOnARestingReadIsMadeOnTheNextFreshOne) {
    Harness h;
    h.read(5);  // normal: per-process network read at 0 s
    h.background = true;
    for (int i = 2; i <= 40; ++i) h.read(5);
    std::vector<int> network;  // the reads that asked for it
    for (size_t i = 0; i < h.src->processCalls.size(); ++i)
        if (h.src->processCalls[i].network) network.push_back(static_cast<int>(i));
    // Fresh reads are read 1 and then the even ones; read 7 (30 s) rests, so read 8 (35 s) asks, then
    // reads 14, 20, 26, 32 and 38, 30 s apart.
    ASSERT_EQ(h.src->processCalls.size(), 21u);
    EXPECT_EQ(network, (std::vector<int>{0, 4, 7, 10, 13, 16, 19}));
}

TEST(SamplingSchedule, BackgroundKeepsTheGPUPowerItHolds) {
    auto sources = std::make_unique<test::CountingSources>();
    sources->gpuWattsAnswer = std::nullopt;
    Harness h(std::move(sources));
    h.background = true;
    h.read();
    h.read();
    EXPECT_EQ(h.src->count("gpuWatts"), 2) << "absent is asked again";
    h.src->gpuWattsAnswer = 9;
    EXPECT_EQ(h.read().power.gpu, 9);
    h.src->gpuWattsAnswer = 30;
    EXPECT_EQ(h.read().power.gpu, 9) << "held, not refreshed";
    EXPECT_EQ(h.src->count("gpuWatts"), 3);
    h.background = false;
    EXPECT_EQ(h.read().power.gpu, 30);
    EXPECT_EQ(h.read().power.gpu, 30);
    EXPECT_EQ(h.src->count("gpuWatts"), 5);
}

TEST(SamplingSchedule, SoundUsersStayAsTheyWereWhenBackgroundBegan) {
    Harness h;
    std::vector<AudioUse> shown = h.read().audio;
    ASSERT_EQ(shown.size(), 1u);
    h.background = true;
    for (int i = 0; i < 60; ++i) EXPECT_EQ(h.read().audio, shown);
    EXPECT_EQ(h.src->count("audio"), 1);
    h.background = false;
    EXPECT_NE(h.read().audio, shown) << "asked again once on screen";
    EXPECT_EQ(h.src->count("audio"), 2);
}

// The same through the sampler: its control-server samples and its timer ticks share one count.
TEST(SamplingSchedule, SampleNowBetweenTicksShiftsWhichTicksRest) {
    auto timerTicks = [](bool sampleBetween) {
        std::mutex mutex;
        std::condition_variable delivered;
        int deliveries = 0;
        MainPoster post = [&](std::function<void()>) {
            std::lock_guard lock(mutex);
            ++deliveries;
            delivered.notify_all();
        };
        FakeClock clock;
        auto sources = std::make_unique<test::CountingSources>();
        test::CountingSources* src = sources.get();
        Sampler sampler(post, std::move(sources), clock);
        sampler.setBackground(true);
        // Each start() ticks at once; the long period keeps the timer from ticking again on its own.
        std::vector<size_t> sampled;
        for (int tick = 1; tick <= 3; ++tick) {
            size_t before = src->processCalls.size();
            sampler.start(tick == 1 ? 3600 : 3600 + tick);
            std::unique_lock lock(mutex);
            EXPECT_TRUE(delivered.wait_for(lock, test::patienceSpan, [&] { return deliveries == tick; }));
            lock.unlock();
            sampled.push_back(src->processCalls.size() - before);
            if (tick == 1 && sampleBetween) sampler.sampleNow();
            clock.advance(2);
        }
        return sampled;
    };
    EXPECT_EQ(timerTicks(false), (std::vector<size_t>{1, 1, 0}));
    EXPECT_EQ(timerTicks(true), (std::vector<size_t>{1, 0, 1}));
}

}  // namespace
}  // namespace vt

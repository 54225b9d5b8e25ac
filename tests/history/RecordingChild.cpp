// A process that records samples into a real history, run by the history tests under libfaketime so that
// its date steps for real. It keeps time on the real boot clock, scaled by the same factor that
// libfaketime speeds its date by, so an hour passes in a second for both; the kernel never vouches for
// its date. A hardware clock, when the test gives one, is read from the test's own system root: the
// reading there is the one at the start, and it runs on as fast as the date.
//
//   history-recording-child <folder> <faketime file> <speed> [--hardware-clock <root>] <phase> ...
//
// A phase "<offset>:<seconds>" writes "<offset> x<speed>" to the file libfaketime reads (a step of the
// date by the difference to the phase before) and records a sample every three seconds for <seconds> of
// the boot clock, the last once those have passed: on a busy machine a turn of the loop can take a sped
// hour, and the phase's end must still have its sample. A phase "report" prints one JSON line of what the
// charts serve at that moment: the date, the 1-hour chart's points and its newest one, the 24-hour
// chart's newest point, today's disk writes, and the latest sample's own date and the date it was
// recorded with, which an alert raised by it carries. The phases start once the history is open. At the
// end the pending minute is written and the seconds it ran, from the opening of the history on, are
// printed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <string>

#include "base/Clock.h"
#include "base/Json.h"
#include "history/HistoryStore.h"
#include "records/Snapshot.h"

namespace {

class SpedClock final : public vt::Clock {
public:
    SpedClock(double speed, std::optional<vt::SysRoot> hardware)
        : speed_(speed), boot0_(vt::sinceBoot()), up0_(vt::uptime()), hardware_(std::move(hardware)) {}
    vt::Date now() const override { return std::chrono::system_clock::now(); }
    double uptime() const override { return up0_ + (vt::uptime() - up0_) * speed_; }
    double sinceBoot() const override { return boot0_ + (vt::sinceBoot() - boot0_) * speed_; }
    bool synchronized() const override { return false; }
    std::optional<double> hardwareClock() const override {
        if (!hardware_) return std::nullopt;
        auto start = vt::hardwareClock(*hardware_);
        if (!start) return std::nullopt;
        return *start + (sinceBoot() - boot0_);
    }

private:
    double speed_, boot0_, up0_;
    std::optional<vt::SysRoot> hardware_;
};

template <class R, class Ask>
R answer(Ask ask) {
    auto done = std::make_shared<std::promise<R>>();
    auto got = done->get_future();
    ask(vt::OnServiceQueue(std::function<void(R)>([done](R r) { done->set_value(std::move(r)); })));
    return got.get();
}

vt::Json newest(const std::vector<vt::HistoryPoint>& points) {
    return points.empty() ? vt::Json() : vt::Json(vt::unixSeconds(points.back().time));
}

void report(vt::HistoryStore& store, const vt::Clock& clock, vt::Date sampled, vt::Date recorded) {
    const vt::Date now = clock.now();
    auto hour = answer<std::vector<vt::HistoryPoint>>(
        [&](auto done) { store.series(vt::Metric::cpu, vt::TimeSpan::hour, std::move(done)); });
    auto day = answer<std::vector<vt::HistoryPoint>>(
        [&](auto done) { store.series(vt::Metric::cpu, vt::TimeSpan::day, std::move(done)); });
    auto totals = answer<vt::HistoryTotals>([&](auto done) { store.totals(std::move(done)); });
    vt::Json line{{"date", vt::unixSeconds(now)},
                  {"hour", hour.size()},
                  {"hour_newest", newest(hour)},
                  {"day_newest", newest(day)},
                  {"today_disk", totals.diskWrittenToday},
                  {"sampled", vt::unixSeconds(sampled)},
                  {"recorded", vt::unixSeconds(recorded)}};
    std::printf("%s\n", vt::json::dump(line).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s folder faketime-file speed [--hardware-clock root] phase...\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1], file = argv[2], speed = argv[3];
    int first = 4;
    std::optional<vt::SysRoot> hardware;
    if (std::string(argv[4]) == "--hardware-clock" && argc > 5) {
        hardware = vt::SysRoot::at(argv[5]);
        first = 6;
    }
    SpedClock clock(std::atof(speed.c_str()), hardware);
    const double started = clock.sinceBoot();
    vt::HistoryStore store(folder, clock);
    vt::Date sampled{}, recorded{};  // the latest sample's date, and the one it is recorded with
    store.isOpen();
    for (int i = first; i < argc; ++i) {
        const std::string phase = argv[i];
        if (phase == "report") {
            report(store, clock, sampled, recorded);
            continue;
        }
        const size_t colon = phase.rfind(':');
        if (colon == std::string::npos) return 2;
        {
            // Whole or not at all: libfaketime reads the file at every look at the date.
            std::ofstream out(file + ".new", std::ios::trunc);
            out << phase.substr(0, colon) << " x" << speed << "\n";
        }
        if (std::rename((file + ".new").c_str(), file.c_str()) != 0) return 3;
        const double end = clock.sinceBoot() + std::atof(phase.c_str() + colon + 1);
        for (bool last = false; !last;) {
            last = clock.sinceBoot() >= end;
            vt::Snapshot s;
            s.time = clock.now();
            s.cpu.total = 0.5;
            s.disk.writeRate = 1000;
            vt::AppUsage app;
            app.id = app.name = "a";
            app.cpu = 50;
            s.apps = {app};
            sampled = s.time;
            recorded = store.record(s);
            store.isOpen();  // waits for the queue, so every sample is folded under the date it was read at
            ::usleep(3'000'000);  // three seconds of the sped date
        }
    }
    store.flushNow();
    // How long it ran from the opening on, on its sped clock.
    std::printf("%.0f\n", clock.sinceBoot() - started);
    return 0;
}

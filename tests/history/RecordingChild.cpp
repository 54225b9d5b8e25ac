// A process that records samples into a real history, run by the history tests under libfaketime so that
// its date steps for real. It keeps time on the real boot clock, scaled by the same factor that
// libfaketime speeds its date by, so an hour passes in a second for both; the kernel never vouches for
// its date.
//
//   history-recording-child <folder> <faketime file> <speed> <offset>:<seconds> ...
//
// Each phase writes "<offset> x<speed>" to the file libfaketime reads (a step of the date by the
// difference to the phase before) and records a sample every three seconds for <seconds> of the boot
// clock, the last once those have passed: on a busy machine a turn of the loop can take a sped hour, and
// the phase's end must still have its sample. At the end the pending minute is written and the seconds
// it ran, from the opening of the history on, are printed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/Clock.h"
#include "history/HistoryStore.h"
#include "records/Snapshot.h"

namespace {

class SpedClock final : public vt::Clock {
public:
    explicit SpedClock(double speed) : speed_(speed), boot0_(vt::sinceBoot()), up0_(vt::uptime()) {}
    vt::Date now() const override { return std::chrono::system_clock::now(); }
    double uptime() const override { return up0_ + (vt::uptime() - up0_) * speed_; }
    double sinceBoot() const override { return boot0_ + (vt::sinceBoot() - boot0_) * speed_; }
    bool synchronized() const override { return false; }

private:
    double speed_, boot0_, up0_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s folder faketime-file speed offset:seconds...\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1], file = argv[2], speed = argv[3];
    SpedClock clock(std::atof(speed.c_str()));
    const double started = clock.sinceBoot();
    vt::HistoryStore store(folder, clock);
    for (int i = 4; i < argc; ++i) {
        const std::string phase = argv[i];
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
            vt::AppUsage app;
            app.id = app.name = "a";
            app.cpu = 50;
            s.apps = {app};
            store.record(s);
            store.isOpen();  // waits for the queue, so every sample is folded under the date it was read at
            ::usleep(3'000'000);  // three seconds of the sped date
        }
    }
    store.flushNow();
    // How long it ran from the opening on, on its sped clock.
    std::printf("%.0f\n", clock.sinceBoot() - started);
    return 0;
}

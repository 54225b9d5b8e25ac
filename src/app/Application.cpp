// The application mode, loaded by the executable only when it starts the application (see AppLibrary.h).
// Until the window and the tray exist, the application is the live line of the sampler, every two
// seconds, until it is interrupted.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "app/AppLibrary.h"
#include "base/MainPoster.h"
#include "fmt/LiveLine.h"
#include "sampler/Sampler.h"
#include "sampler/linux/MachineSources.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

int runApplication() {
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    vt::PostQueue mainQueue;
    vt::Sampler sampler(mainQueue.poster(), std::make_unique<vt::MachineSources>());
    sampler.setOnSnapshot(vt::OnMainThread([](std::shared_ptr<const vt::Snapshot> snapshot) {
        std::string line = vt::liveLine(*snapshot) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }));
    sampler.start(2.0);
    while (!stopRequested) mainQueue.waitAndDrain(0.2);
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int vantory_application_main(int, char**) {
    // The type the executable calls through, checked here where the function is defined.
    static_assert(std::is_same_v<vt::AppLibrary::Entry, decltype(&vantory_application_main)>);
    return runApplication();
}

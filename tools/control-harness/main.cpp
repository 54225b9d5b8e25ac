// The application's services, state and control socket with no window and no tray, in the user's folders
// as the environment names them (tests point HOME at a throwaway folder). It prints "listening <path>"
// once the socket answers and a sample with the machine's figures is in, and runs until SIGINT or SIGTERM, then closes the socket and writes the
// pending history. Exit status 1 when the socket cannot be opened.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "state/AgentAccess.h"
#include "state/LiveServices.h"
#include "state/Model.h"

namespace {

int stopPipe[2] = {-1, -1};

// Turns SIGINT and SIGTERM into a byte on a pipe the event loop watches: a signal handler may do no more.
bool installStopSignals() {
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action{};
    action.sa_handler = [](int) {
        char c = 0;
        (void)!::write(stopPipe[1], &c, 1);
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!installStopSignals()) {
        std::perror("control-harness: signals");
        return 1;
    }
    QCoreApplication app(argc, argv);
    QSocketNotifier stops(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stops, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    vt::LiveServices services;
    int status = 0;
    {
        vt::Model model(services.forModel());
        vt::AgentAccess access(services, model);
        // Announced once a sample carries the machine's figures (the first one has no rates yet), so a
        // client's first question gets them.
        const std::string path = access.socketPath();
        model.hooks.onSample = [&model, path, announced = false]() mutable {
            if (announced || model.latest().cpu.cores.empty()) return;
            announced = true;
            std::printf("listening %s\n", path.c_str());
            std::fflush(stdout);
        };
        model.start();
        access.setOn(true);
        if (!access.listening()) {
            std::fprintf(stderr, "control-harness: cannot listen on %s\n", path.c_str());
            return 1;
        }
        status = QCoreApplication::exec();
    }
    services.history.flushNow();
    return status;
}

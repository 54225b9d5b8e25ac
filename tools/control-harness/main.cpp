// The application's services, state and control socket with no window and no tray, in the user's folders
// as the environment names them (tests point HOME at a throwaway folder). It prints "listening <path>"
// once the socket answers and a sample with the machine's figures is in, and runs until SIGINT or SIGTERM, then closes the socket and writes the
// pending history. Exit status 1 when the socket cannot be opened. SIGUSR1 stands for the person's click
// on Quit in the window's confirmation of the quit an agent asked for, SIGUSR2 for Force Quit: what the
// confirmation shows is printed ("card row <name>\t<folder>" for each row, then "card left <text>" when
// some of it stays running), the quit is carried out as the window would, and "confirmed <toast>"
// printed (or "confirmed nothing" when no quit was waiting).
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

int signalPipe[2] = {-1, -1};

// Turns SIGINT, SIGTERM, SIGUSR1 and SIGUSR2 into a byte (the signal's number) on a pipe the event loop
// watches: a signal handler may do no more.
bool installSignals() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action{};
    action.sa_handler = [](int signal) {
        const char c = static_cast<char>(signal);
        (void)!::write(signalPipe[1], &c, 1);
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2})
        if (::sigaction(signal, &action, nullptr) != 0) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!installSignals()) {
        std::perror("control-harness: signals");
        return 1;
    }
    QCoreApplication app(argc, argv);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);

    vt::LiveServices services;
    int status = 0;
    {
        vt::Model model(services.forModel());
        QObject::connect(&notifier, &QSocketNotifier::activated, &model, [&model] {
            char c = 0;
            while (::read(signalPipe[0], &c, 1) == 1) {
                if (c != SIGUSR1 && c != SIGUSR2) {
                    QCoreApplication::quit();
                    continue;
                }
                std::optional<vt::QuitRequest> asked = model.quitRequest();
                if (asked) {
                    const vt::QuitCard card = model.quitCard(*asked);
                    for (const vt::ConfirmRow& row : card.rows)
                        std::printf("card row %s\t%s\n", row.name.c_str(), row.folder.c_str());
                    if (!card.left.empty()) std::printf("card left %s\n", card.left.c_str());
                    model.perform(*asked, c == SIGUSR2);
                }
                std::printf("confirmed %s\n", asked ? model.toast().value_or("").c_str() : "nothing");
                std::fflush(stdout);
            }
        });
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

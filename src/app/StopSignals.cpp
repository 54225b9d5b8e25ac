#include "app/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace vt::StopSignals {
namespace {

int readEnd = -1;
int writeEnd = -1;
std::atomic<bool> running{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

void onSignal(int number) {
    if (!running.load()) {
        // The signal stays blocked while this runs: raised again with its default action back, it
        // ends the program as soon as the handler returns.
        struct sigaction fallback{};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(number, &fallback, nullptr);
        ::raise(number);
        return;
    }
    const int saved = errno;
    const char byte = static_cast<char>(number);
    (void)!::write(writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

int install() {
    if (readEnd >= 0) return readEnd;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    readEnd = fds[0];
    writeEnd = fds[1];
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
    return readEnd;
}

void started() { running.store(true); }

bool drain(int fd) {
    bool any = false;
    char buf[64];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return any;
    }
}

}  // namespace vt::StopSignals

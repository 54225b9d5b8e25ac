// How a stop signal reaches the program: held back until the handlers are in, then noted and written to
// the pipe the event loop watches, never ending the program by itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "app/StopSignals.h"

namespace vt {
namespace {

// Runs `body` in a child process and gives its wait status.
template <class Body>
int inChild(Body body) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(StopSignals, ASignalBeforeTheHandlersWaitsAndOneAfterIsNotedInThePipe) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        // Held from the first instant: the signal waits, and arrives once the handlers are in.
        const int held = inChild([number] {
            StopSignals::hold();
            ::raise(number);
            if (StopSignals::asked()) return 1;
            const int fd = StopSignals::install();
            return StopSignals::asked() && StopSignals::drain(fd) ? 7 : 2;
        });
        EXPECT_TRUE(WIFEXITED(held) && WEXITSTATUS(held) == 7) << held;

        const int running = inChild([number] {
            const int fd = StopSignals::install();
            if (StopSignals::asked() || StopSignals::drain(fd)) return 1;
            ::raise(number);
            return StopSignals::asked() && StopSignals::drain(fd) ? 7 : 2;
        });
        EXPECT_TRUE(WIFEXITED(running) && WEXITSTATUS(running) == 7) << running;
    }
}

}  // namespace
}  // namespace vt

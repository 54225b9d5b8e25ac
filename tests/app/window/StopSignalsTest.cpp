// How a stop signal ends the program: at once while it starts, through the event loop once it runs.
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

TEST(StopSignals, DuringStartUpASignalEndsTheProgramAndOnceItRunsTheEventLoopIsTold) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        const int starting = inChild([number] {
            StopSignals::install();
            ::raise(number);
            return 0;  // reached only when the signal did not end the program
        });
        EXPECT_TRUE(WIFSIGNALED(starting) && WTERMSIG(starting) == number) << starting;

        const int running = inChild([number] {
            const int fd = StopSignals::install();
            StopSignals::started();
            ::raise(number);
            return StopSignals::drain(fd) ? 7 : 1;
        });
        EXPECT_TRUE(WIFEXITED(running) && WEXITSTATUS(running) == 7) << running;
    }
}

}  // namespace
}  // namespace vt

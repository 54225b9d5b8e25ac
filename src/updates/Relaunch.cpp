#include "updates/Relaunch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace vt {

namespace {

// Between fork and exec only async-signal-safe calls are made; everything is prepared before.
[[noreturn]] void waitThenExec(const char* program, char* const argv[], pid_t waitFor, int pidfd,
                               int maxWaitSeconds) {
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        while (::poll(&p, 1, maxWaitSeconds * 1000) < 0 && errno == EINTR) {}
    } else {
        // Without a pid descriptor: look every 50 ms.
        timespec step{0, 50'000'000};
        for (int i = 0; i < maxWaitSeconds * 20 && ::kill(waitFor, 0) == 0; ++i) ::nanosleep(&step, nullptr);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
    ::execv(program, argv);
    ::_exit(127);
}

}  // namespace

bool startAfterExit(const std::string& program, pid_t waitFor, int maxWaitSeconds) {
    // Opened before forking, so a pid reused in the meantime cannot be mistaken for ours.
    int pidfd = int(::syscall(SYS_pidfd_open, waitFor, 0));
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t helper = ::fork();
    if (helper < 0) {
        if (pidfd >= 0) ::close(pidfd);
        return false;
    }
    if (helper == 0) {
        ::setsid();
        pid_t waiter = ::fork();
        if (waiter != 0) ::_exit(waiter < 0 ? 1 : 0);
        waitThenExec(path.c_str(), argv, waitFor, pidfd, maxWaitSeconds);
    }
    if (pidfd >= 0) ::close(pidfd);
    int status = 0;
    while (::waitpid(helper, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vt

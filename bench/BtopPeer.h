#pragma once
// btop, the monitor a person would otherwise keep open, as the peer that the benchmarks measure against
// in the same run. It wants a terminal: it gets a pseudo-terminal of a usual size, whose drawing the
// caller reads and throws away, a home of its own, and dies with the benchmark.
#include <csignal>
#include <pty.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace vt::bench {

inline pid_t spawnBtop(const std::string& home, int& master) {
    winsize ws{};
    ws.ws_row = 50;
    ws.ws_col = 200;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LANG", "C.UTF-8", 1);
        ::execl("/usr/bin/btop", "btop", "--utf-force", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

}  // namespace vt::bench

#pragma once
// btop, the monitor a person would otherwise keep open, as the peer that the benchmarks measure against
// in the same run. It wants a terminal: it gets a pseudo-terminal of a usual size, whose drawing a thread
// reads and throws away (a full terminal would stall it), a home of its own whose settings give its
// refresh, and dies with the benchmark or with the object.
#include <csignal>
#include <filesystem>
#include <pty.h>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

#include "PeerProcess.h"
#include "base/Files.h"

namespace vt::bench {

class Btop {
public:
    // No process (pid() <= 0) where btop is not installed or did not start.
    Btop(const std::string& home, int refreshMs) {
        std::filesystem::create_directories(home + "/.config/btop");
        vt::writeFileAtomic(home + "/.config/btop/btop.conf", "update_ms = " + std::to_string(refreshMs) + "\n", 0644);
        if (::access("/usr/bin/btop", X_OK) != 0) return;
        winsize ws{};
        ws.ws_row = 50;
        ws.ws_col = 200;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("LANG", "C.UTF-8", 1);
            ::execl("/usr/bin/btop", "btop", "--utf-force", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid_ < 0) return;
        drain_ = std::thread([this] {
            char buf[65536];
            while (::read(master_, buf, sizeof buf) > 0) {
            }
        });
    }
    ~Btop() {
        stop(pid_);  // the terminal's other end closes with it, which ends the read
        if (drain_.joinable()) drain_.join();
        if (master_ >= 0) ::close(master_);
    }
    Btop(const Btop&) = delete;
    Btop& operator=(const Btop&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::thread drain_;
};

}  // namespace vt::bench

#pragma once
// A program that wants a terminal (an interactive coding agent), run on a pseudo-terminal of its own: in a
// new session, with exactly the environment given, its screen output read and dropped so it never blocks
// on a full terminal, and its whole session ended when the object goes away.
#include <atomic>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vt::test {

class TerminalProcess {
public:
    TerminalProcess(std::vector<std::string> argv, const std::string& folder, std::vector<std::string> env) {
        std::vector<char*> args, envp;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        winsize size{};
        size.ws_row = 40;
        size.ws_col = 120;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (::chdir(folder.c_str()) != 0) ::_exit(127);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        if (pid_ < 0) return;
        drain_ = std::thread([this] {
            char buf[4096];
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0) continue;
                if (::read(master_, buf, sizeof buf) <= 0) break;  // the terminal's last holder has gone
            }
        });
    }
    ~TerminalProcess() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            int status = 0;
            while (::waitpid(pid_, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::kill(-pid_, SIGKILL);  // whatever of its session is left
            ::waitpid(pid_, &status, 0);
        }
        stop_ = true;
        if (drain_.joinable()) drain_.join();
        if (master_ >= 0) ::close(master_);
    }
    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::atomic<bool> stop_{false};
    std::thread drain_;
};

}  // namespace vt::test

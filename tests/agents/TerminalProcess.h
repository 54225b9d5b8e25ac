#pragma once
// A program that wants a terminal (an interactive coding agent), run on a pseudo-terminal of its own: in a
// new session, with exactly the environment given, its screen output read (the last of it kept) so it never
// blocks on a full terminal, keys typed on it when asked, and its whole session ended when the object goes
// away.
#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/Services.h"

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
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n <= 0) break;  // the terminal's last holder has gone
                std::lock_guard<std::mutex> hold(screenLock_);
                screen_.append(buf, static_cast<size_t>(n));
                written_ += static_cast<size_t>(n);
                if (screen_.size() > kKept) screen_.erase(0, screen_.size() - kKept);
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
    // The terminal's window closed while the program runs: its session is hung up (the kernel tells it
    // with SIGHUP), and what it wrote is no longer read.
    void hangUp() {
        stop_ = true;
        if (drain_.joinable()) drain_.join();
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // Whether the program has written `text` to its screen lately (as it wrote it, in one piece).
    bool shows(const std::string& text) const { return screen().find(text) != std::string::npos; }
    // The last of what it wrote, as it wrote it.
    std::string screen() const {
        std::lock_guard<std::mutex> hold(screenLock_);
        return screen_;
    }
    // Keys typed on the terminal one at a time, as a person types them: keys that come in a burst read to
    // an interface as a paste, in which Return starts a new line instead of sending what was typed.
    void type(const std::string& keys) const {
        for (char key : keys) {
            if (::write(master_, &key, 1) != 1) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Keys typed one at a time, each once the program has answered the one before by writing to its
    // screen, as a person watching it types: on a loaded machine an interface held back for a moment reads
    // the keys that came meanwhile at once, and takes them for a paste (a pasted "/resume" is a message to
    // send, not a command). False where the program answers a key with nothing for `seconds`.
    bool typeAnswered(const std::string& keys, double seconds) const {
        for (char key : keys) {
            const size_t before = written();
            if (::write(master_, &key, 1) != 1 || !waitFor(seconds, [&] { return written() != before; })) return false;
        }
        return true;
    }

private:
    size_t written() const {
        std::lock_guard<std::mutex> hold(screenLock_);
        return written_;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::atomic<bool> stop_{false};
    static constexpr size_t kKept = 1 << 20;
    mutable std::mutex screenLock_;
    std::string screen_;  // the last of what it wrote
    size_t written_ = 0;  // how much it wrote in all
    std::thread drain_;
};

}  // namespace vt::test

#pragma once
// TCP connections coming and going as on a busy machine, to another computer (a network namespace
// reached through a tunnel, so the traffic leaves this one as far as its routes tell): half of the new
// connections from long-lived processes that keep their newest few open (as browsers and sync clients
// do), half from short-lived processes that each open one, send, wait a few seconds and end (as
// commands do). Everything is killed with the object.
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../TcpPeers.h"
#include "support/OtherComputer.h"

namespace vt::bench {

class TcpChurn {
public:
    // `perSecond` new connections a second in all.
    explicit TcpChurn(double perSecond) : far_(std::make_unique<test::OtherComputer>(test::OtherComputer::Link::tunnel)) {
        if (!far_->ready() || perSecond <= 0) return;
        const int listener = far_->listen();
        if (listener < 0) return;
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        address_ = a;
        children_.push_back(child([&] { drain(listener); }));
        ::close(listener);
        using Seconds = std::chrono::duration<double>;
        // Each long-lived client opens one every kClients × 2 / perSecond seconds.
        const auto every = std::chrono::duration_cast<std::chrono::milliseconds>(Seconds(kClients * 2 / perSecond));
        for (int i = 0; i < kClients; ++i)
            children_.push_back(child([&] {
                std::vector<int> held;
                for (;;) {
                    std::this_thread::sleep_for(every);
                    if (int s = open(); s >= 0) held.push_back(s);
                    if (held.size() > 4) {
                        ::close(held.front());
                        held.erase(held.begin());
                    }
                }
            }));
        const auto spawnEvery = std::chrono::duration_cast<std::chrono::milliseconds>(Seconds(2 / perSecond));
        children_.push_back(child([&] {
            ::signal(SIGCHLD, SIG_IGN);  // reaps the commands
            for (;;) {
                std::this_thread::sleep_for(spawnEvery);
                child([&] {
                    open();
                    std::this_thread::sleep_for(std::chrono::seconds(3));
                    ::_exit(0);
                });
            }
        }));
        running_ = true;
    }
    ~TcpChurn() {
        for (pid_t pid : children_) ::kill(pid, SIGKILL);
        for (pid_t pid : children_) ::waitpid(pid, nullptr, 0);
    }
    TcpChurn(const TcpChurn&) = delete;
    TcpChurn& operator=(const TcpChurn&) = delete;

    bool running() const { return running_; }
    std::string problem() const { return far_->ready() ? "the far end did not listen" : far_->problem(); }

private:
    static constexpr int kClients = 8;

    template <typename Body>
    static pid_t child(Body body) {
        pid_t pid = ::fork();
        if (pid != 0) return pid;
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        body();
        ::_exit(0);
    }

    int open() const { return connectAndSend(address_, 300); }

    std::unique_ptr<test::OtherComputer> far_;
    sockaddr_in address_{};
    std::vector<pid_t> children_;
    bool running_ = false;
};

}  // namespace vt::bench

#pragma once
// The two ends of the TCP connections benchmarks make come and go: a client that connects and sends a
// request, and a server that takes every connection and drains it until its client closes it.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vt::bench {

// A connection to `to` with `bytes` sent on it (at most 1024); -1 when none could be made.
inline int connectAndSend(const sockaddr_in& to, size_t bytes) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    char request[1024] = {};
    bytes = bytes < sizeof request ? bytes : sizeof request;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 ||
        ::write(s, request, bytes) != static_cast<ssize_t>(bytes)) {
        ::close(s);
        return -1;
    }
    return s;
}

// Serves `listener` for ever: takes every connection and reads it until its client closes it.
[[noreturn]] inline void drain(int listener) {
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    char buf[4096];
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        for (size_t i = fds.size(); i-- > 0;) {
            if (!fds[i].revents) continue;
            if (i == 0) {
                if (int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); c >= 0) fds.push_back({c, POLLIN, 0});
            } else if (::read(fds[i].fd, buf, sizeof buf) <= 0) {
                ::close(fds[i].fd);
                fds.erase(fds.begin() + static_cast<ptrdiff_t>(i));
            }
        }
    }
}

}  // namespace vt::bench

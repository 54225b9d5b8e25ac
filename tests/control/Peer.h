#pragma once
// A plain client of the control socket for tests: raw bytes out, reply lines in, each wait bounded.
#include <optional>
#include <string>
#include <string_view>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/Json.h"
#include "control/ControlSocket.h"
#include "support/TestSupport.h"

namespace vt::test {

class Peer {
public:
    explicit Peer(const std::string& socketPath);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool send(std::string_view bytes);
    // No more requests from this side; replies still come.
    void closeWrite();
    // The next reply line without its line feed; absent when the server closed the connection or nothing
    // came within `timeout` seconds.
    std::optional<std::string> line(double timeout = test::patience);
    // Sends `request` as one line and parses the reply line (an empty object when none came).
    Json ask(const Json& request, double timeout = test::patience);
    // Whether the server ends the connection within `timeout` seconds; replies still in transit are read
    // and dropped.
    bool closedWithin(double timeout);

private:
    int fd_ = -1;
    bool eof_ = false;
    std::string buffered_;
};

namespace peer {

using Steady = std::chrono::steady_clock;

inline int millisecondsLeft(peer::Steady::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - peer::Steady::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace peer

inline Peer::Peer(const std::string& socketPath) {
    std::optional<sockaddr_un> address = ControlSocket::address(socketPath);
    if (!address) return;
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

inline Peer::~Peer() {
    if (fd_ >= 0) ::close(fd_);
}

inline bool Peer::send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

inline void Peer::closeWrite() { ::shutdown(fd_, SHUT_WR); }

inline std::optional<std::string> Peer::line(double timeout) {
    auto deadline = peer::Steady::now() + std::chrono::duration_cast<peer::Steady::duration>(std::chrono::duration<double>(timeout));
    for (;;) {
        if (size_t end = buffered_.find('\n'); end != std::string::npos) {
            std::string out = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return out;
        }
        if (eof_ || fd_ < 0) return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, peer::millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            eof_ = true;
            continue;
        }
        buffered_.append(chunk, static_cast<size_t>(n));
    }
}

inline Json Peer::ask(const Json& request, double timeout) {
    if (!send(request.dump() + "\n")) return Json::object();
    std::optional<std::string> reply = line(timeout);
    if (!reply) return Json::object();
    return json::parse(*reply).value_or(Json::object());
}

inline bool Peer::closedWithin(double timeout) {
    auto deadline = peer::Steady::now() + std::chrono::duration_cast<peer::Steady::duration>(std::chrono::duration<double>(timeout));
    while (!eof_) {
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, peer::millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) eof_ = true;
    }
    buffered_.clear();
    return true;
}

}  // namespace vt::test

#pragma once
// A stand-in for the application's control server: a thread listening on a Unix socket (normally in a
// temporary folder) that takes one request line per connection and answers as the test says: whole, in
// pieces, not at all, or by closing. It records every request line it was sent.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vt::test {

struct FakeAnswer {
    std::vector<std::string> pieces;          // written one after another
    std::chrono::milliseconds gap{0};         // between two pieces
    bool hold = false;                        // write nothing and keep the connection open
};

class FakeControlServer {
public:
    using Answer = std::function<FakeAnswer(const std::string& requestLine)>;

    FakeControlServer(const std::string& path, Answer answer) : path_(path), answer_(std::move(answer)) {
        ::unlink(path.c_str());
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ok_ = listen_ >= 0 && ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::listen(listen_, 8) == 0 && ::pipe2(stop_, O_CLOEXEC) == 0;
        if (ok_) thread_ = std::thread([this] { loop(); });
    }

    ~FakeControlServer() {
        if (thread_.joinable()) {
            char c = 0;
            (void)!::write(stop_[1], &c, 1);
            thread_.join();
        }
        for (int fd : {listen_, stop_[0], stop_[1]})
            if (fd >= 0) ::close(fd);
        ::unlink(path_.c_str());
    }

    bool ok() const { return ok_; }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int connections() const { return connections_; }

private:
    // Waits for `fd` to be readable; false when the test is over.
    bool wait(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
        }
        return !(fds[1].revents & POLLIN);
    }

    void loop() {
        while (wait(listen_)) {
            int conn = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn < 0) continue;
            ++connections_;
            serve(conn);
            ::close(conn);
        }
    }

    void serve(int conn) {
        std::string line;
        char buf[4096];
        while (line.find('\n') == std::string::npos) {
            if (!wait(conn)) return;
            ssize_t n = ::read(conn, buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<size_t>(n));
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(line);
        }
        FakeAnswer answer = answer_(line);
        if (answer.hold) {
            // Until the client gives up and closes, or the test ends.
            while (wait(conn) && ::read(conn, buf, sizeof buf) > 0) {
            }
            return;
        }
        for (size_t i = 0; i < answer.pieces.size(); ++i) {
            if (i > 0) std::this_thread::sleep_for(answer.gap);
            std::string_view piece = answer.pieces[i];
            while (!piece.empty()) {
                ssize_t n = ::send(conn, piece.data(), piece.size(), MSG_NOSIGNAL);
                if (n <= 0) return;
                piece.remove_prefix(static_cast<size_t>(n));
            }
        }
    }

    std::string path_;
    Answer answer_;
    int listen_ = -1;
    int stop_[2] = {-1, -1};
    bool ok_ = false;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::atomic<int> connections_{0};
};

// An answer of whole lines, all at once.
inline FakeAnswer replyWith(std::string line) { return {{std::move(line)}, {}, false}; }

}  // namespace vt::test

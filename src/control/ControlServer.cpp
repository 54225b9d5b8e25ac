#include "control/ControlServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <set>
#include <vector>

#include "base/Json.h"
#include "base/SupportFolder.h"
#include "control/Control.h"
#include "control/LineFramer.h"
#include "control/ControlSocket.h"

namespace vt {
namespace {

using Steady = std::chrono::steady_clock;

constexpr size_t kReadBuffer = 65536;
constexpr int kBacklog = 8;

// Accept failures that say nothing about the listening socket: retried after a short pause, so a
// moment without free descriptors does not end the server.
bool transient(int error) {
    return error == ECONNABORTED || error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

void setTimeout(int fd, int option, std::chrono::milliseconds limit) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>(limit.count() % 1000 * 1000);
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// Waits until `fd` has something to read (or its peer has gone); false when `deadline` passed first.
bool readableBefore(int fd, Steady::time_point deadline) {
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(std::min<decltype(left)>(left, 60'000)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// The file at `path` when it is a socket: its device and inode.
std::optional<std::pair<dev_t, ino_t>> socketAt(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

}  // namespace

struct ControlServer::Shared : std::enable_shared_from_this<Shared> {
    Shared(ControlPort& p, MainPoster m, Limits l) : port(p), post(std::move(m)), limits(l) {}

    void acceptLoop(int listening);
    void serve(uint64_t id, int fd, Steady::time_point accepted);
    void setIdle(uint64_t id, bool idle, Steady::time_point since);
    bool makeRoom();
    std::string answer(std::string_view line);
    Json respond(const std::string& tool, Json args);
    Json viaMainThread(const std::string& tool, Json args);
    void reap();

    ControlPort& port;
    MainPoster post;
    Limits limits;
    std::atomic<Sampler*> sampler{nullptr};
    std::atomic<HistoryStore*> history{nullptr};
    std::atomic<AgentsMonitor*> agents{nullptr};

    // One request waiting for the main thread. Each has its own signal, so an answer wakes only the
    // connection that asked.
    struct Hop {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        bool abandoned = false;  // the server is closing: nobody will answer
        std::string data;
    };

    std::atomic<bool> closing{false};  // the server is gone: queued main-thread tasks answer nothing
    std::mutex mutex;
    // Told when a connection ends, the acceptor is to stop or the server closes.
    std::condition_variable changed;
    bool acceptStop = false;
    std::set<std::shared_ptr<Hop>> waiting;
    struct Connection {
        int fd = -1;
        std::thread thread;
        bool idle = true;          // waiting for its peer, not answering
        Steady::time_point since;  // accepted, or its last reply sent
        bool evicted = false;      // closed to make room: reads end, a reply under way still goes out
    };
    std::map<uint64_t, Connection> connections;
    uint64_t nextId = 0;
    std::vector<std::thread> ended;  // threads of closed connections, still to be joined
};

void ControlServer::Shared::reap() {
    std::vector<std::thread> done;
    {
        std::lock_guard lock(mutex);
        done.swap(ended);
    }
    for (std::thread& t : done) t.join();
}

// Under the mutex. Room for one more connection: there is some, or the connection idle the longest is
// closed for it. False when every connection is answering a request or has only just answered one.
bool ControlServer::Shared::makeRoom() {
    Connection* oldest = nullptr;
    size_t live = 0;
    const Steady::time_point idleBefore = Steady::now() - limits.idleToClose;
    for (auto& [id, c] : connections) {
        if (c.evicted) continue;
        ++live;
        if (c.idle && c.since <= idleBefore && (!oldest || c.since < oldest->since)) oldest = &c;
    }
    if (live < static_cast<size_t>(limits.maxConnections)) return true;
    if (!oldest) return false;
    // Only its reading side: it is woken, reads the end of its input and goes, and a request that
    // arrived at this very moment is still answered.
    oldest->evicted = true;
    ::shutdown(oldest->fd, SHUT_RD);
    return true;
}

void ControlServer::Shared::acceptLoop(int listening) {
    for (;;) {
        reap();
        {
            std::lock_guard lock(mutex);
            if (acceptStop) return;
        }
        int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            int error = errno;
            if (error == EINTR) continue;
            if (!transient(error)) return;  // the listening socket was shut down by stop()
            std::unique_lock lock(mutex);
            if (changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return acceptStop; })) return;
            continue;
        }
        if (!ControlSocket::peerIsOurUser(fd)) {
            ::close(fd);
            continue;
        }
        setTimeout(fd, SO_SNDTIMEO, limits.send);
        std::unique_lock lock(mutex);
        // A full server of idle connections must not shut a newcomer out: the one idle the longest makes
        // way. While all are busy, the newcomer waits, woken when a connection ends and looking again now
        // and then for one that has been idle long enough.
        while (!acceptStop && !makeRoom()) changed.wait_for(lock, std::chrono::milliseconds(100));
        if (acceptStop) {
            ::close(fd);
            return;
        }
        uint64_t id = nextId++;
        Connection& c = connections[id];
        c.fd = fd;
        c.since = Steady::now();
        try {
            // Under the lock, so the thread finds its own entry when it ends.
            c.thread = std::thread([self = shared_from_this(), id, fd, since = c.since] { self->serve(id, fd, since); });
        } catch (...) {
            connections.erase(id);
            ::close(fd);
        }
    }
}

void ControlServer::Shared::setIdle(uint64_t id, bool idle, Steady::time_point since) {
    std::lock_guard lock(mutex);
    Connection& c = connections[id];
    c.idle = idle;
    c.since = since;
}

void ControlServer::Shared::serve(uint64_t id, int fd, Steady::time_point accepted) {
    std::vector<char> buffer(kReadBuffer);
    LineFramer framer(limits.maxLine);
    // A request line must be whole within the idle limit, counted from when the connection began to wait
    // for it (accepted, or its last reply sent) and, once the line has begun, from its first byte: a
    // peer that sends a byte now and then holds a connection no longer than one that sends nothing.
    Steady::time_point waitingSince = accepted;
    Steady::time_point deadline = waitingSince + limits.idle;
    for (bool open = true; open;) {
        setIdle(id, true, waitingSince);
        bool readable = readableBefore(fd, deadline);
        setIdle(id, false, waitingSince);
        if (!readable) break;  // idle past the limit
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // closed by the peer, closed to make room, or shut down at exit
        const bool begun = framer.midLine();
        const Steady::time_point arrived = Steady::now();
        framer.append(std::string_view(buffer.data(), static_cast<size_t>(n)));
        bool answered = false;
        while (open) {
            std::optional<LineFramer::Frame> frame = framer.next();
            if (!frame) break;
            std::string reply = frame->tooLong ? Control::encode(Control::failure(Control::kBadRequest))
                                               : answer(frame->line);
            reply.push_back('\n');
            open = ControlSocket::sendAll(fd, reply);  // a peer that has gone or stopped reading ends it
            answered = true;
        }
        if (answered) {
            waitingSince = Steady::now();
            deadline = waitingSince + limits.idle;
        } else if (!begun) {
            deadline = arrived + limits.idle;
        }
    }
    {
        std::lock_guard lock(mutex);
        auto it = connections.find(id);
        ended.push_back(std::move(it->second.thread));
        connections.erase(it);
    }
    changed.notify_all();
    ::close(fd);
}

std::string ControlServer::Shared::answer(std::string_view line) {
    Json reply = Control::failure(Control::kBadRequest);
    if (std::optional<Json> request = json::parse(line); request && request->is_object()) {
        if (std::optional<std::string> tool = json::string(*request, "tool")) {
            auto args = request->find("args");
            reply = respond(*tool, args != request->end() && args->is_object() ? std::move(*args) : Json::object());
        }
    }
    return Control::encode(reply);
}

Json ControlServer::Shared::respond(const std::string& tool, Json args) {
    Sampler* s = sampler.load();
    HistoryStore* h = history.load();
    AgentsMonitor* a = agents.load();
    if (s && h && a) {
        if (std::optional<std::string> data = Control::slow(tool, args, *s, *h, *a)) {
            if (std::optional<Json> reply = json::parse(*data); reply && reply->is_object()) return std::move(*reply);
        }
    }
    return viaMainThread(tool, std::move(args));
}

Json ControlServer::Shared::viaMainThread(const std::string& tool, Json args) {
    auto hop = std::make_shared<Hop>();
    {
        std::lock_guard lock(mutex);
        if (closing) return Control::failure(Control::kBadRequest);
        waiting.insert(hop);
    }
    post([self = shared_from_this(), hop, tool, args = std::move(args)] {
        if (self->closing) return;  // the server is gone, and with it whoever asked
        std::string data = Control::handle(self->port, tool, args);
        {
            std::lock_guard lock(hop->mutex);
            hop->data = std::move(data);
            hop->done = true;
        }
        hop->changed.notify_one();
    });
    std::string data;
    bool done;
    {
        std::unique_lock lock(hop->mutex);
        // A late answer is dropped: the task still runs, but nobody reads what it leaves.
        done = hop->changed.wait_until(lock, std::chrono::steady_clock::now() + limits.mainThread,
                                       [&] { return hop->done || hop->abandoned; }) &&
               hop->done;
        if (done) data = std::move(hop->data);
    }
    {
        std::lock_guard lock(mutex);
        waiting.erase(hop);
    }
    if (!done) return Control::failure(Control::kBadRequest);
    if (std::optional<Json> reply = json::parse(data); reply && reply->is_object()) return std::move(*reply);
    return Control::failure(Control::kBadRequest);
}

ControlServer::ControlServer(ControlPort& port, MainPoster post, std::string folder, Limits limits)
    : folder_(std::move(folder)), shared_(std::make_shared<Shared>(port, std::move(post), limits)) {}

ControlServer::~ControlServer() {
    stop();
    {
        std::unique_lock lock(shared_->mutex);
        shared_->closing = true;
        for (auto& [id, c] : shared_->connections) ::shutdown(c.fd, SHUT_RDWR);
        for (const auto& hop : shared_->waiting) {
            {
                std::lock_guard answered(hop->mutex);
                hop->abandoned = true;
            }
            hop->changed.notify_one();
        }
        shared_->changed.notify_all();
        shared_->changed.wait(lock, [&] { return shared_->connections.empty(); });
    }
    shared_->reap();
}

void ControlServer::attach(Sampler& sampler, HistoryStore& history, AgentsMonitor& agents) {
    shared_->sampler.store(&sampler);
    shared_->history.store(&history);
    shared_->agents.store(&agents);
}

std::string ControlServer::socketPath() const {
    std::lock_guard lock(lifecycle_);
    if (fd_ >= 0) return boundPath_;
    return ControlSocket::path(folder_.empty() ? supportFolderPath() : folder_);
}

bool ControlServer::listening() const {
    std::lock_guard lock(lifecycle_);
    return fd_ >= 0;
}

void ControlServer::start() {
    std::lock_guard lock(lifecycle_);
    if (fd_ >= 0) return;
    // The folder is ours alone (0700), so no other user can reach the socket in the moment between
    // bind and chmod.
    const std::string wanted = folder_.empty() ? supportFolderPath() : folder_;
    std::optional<std::string> folder = ensurePrivateFolder(wanted);
    if (!folder) {
        trouble_ = "Agents can't reach Vantory: the folder " + wanted +
                   " belongs to another user or can't be made private.";
        return;
    }
    std::string path = ControlSocket::path(*folder);
    // A socket left by a crashed run (or another running copy) gives way; anything else stays.
    if (ControlSocket::occupied(path)) {
        trouble_ = "Agents can't reach Vantory: " + path +
                   " isn't its socket, and Vantory leaves it alone. Move it away, then turn this off and on.";
        return;
    }
    int fd = ControlSocket::listen(path, kBacklog);
    if (fd < 0) {
        trouble_ = "Agents can't reach Vantory: its socket at " + path + " couldn't be opened.";
        return;
    }
    {
        std::lock_guard shared(shared_->mutex);
        shared_->acceptStop = false;
    }
    try {
        acceptor_ = std::thread([s = shared_, fd] { s->acceptLoop(fd); });
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());
        return;
    }
    fd_ = fd;
    boundPath_ = path;
    bound_ = socketAt(path);
    trouble_.reset();
}

std::optional<std::string> ControlServer::trouble() const {
    std::lock_guard lock(lifecycle_);
    return trouble_;
}

void ControlServer::stop() {
    std::lock_guard lock(lifecycle_);
    trouble_.reset();
    if (fd_ < 0) return;
    {
        std::lock_guard shared(shared_->mutex);
        shared_->acceptStop = true;
    }
    shared_->changed.notify_all();
    // Closing alone does not wake a thread blocked in accept on Linux; shutting the socket down does.
    ::shutdown(fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(fd_);
    fd_ = -1;
    // Only our own socket file goes: another copy that has taken the path over keeps its socket.
    if (bound_ && socketAt(boundPath_) == bound_) ::unlink(boundPath_.c_str());
    bound_.reset();
    shared_->reap();
}

}  // namespace vt

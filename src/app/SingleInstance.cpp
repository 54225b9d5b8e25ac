#include "app/SingleInstance.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <thread>

#include "base/SupportFolder.h"
#include "control/ControlSocket.h"

namespace vt {
namespace {

constexpr char kAnswer[] = "ok\n";

std::optional<std::pair<dev_t, ino_t>> socketAt(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

}  // namespace

SingleInstance::SingleInstance(std::string folder) : folder_(folder.empty() ? supportFolderPath() : std::move(folder)) {}

SingleInstance::~SingleInstance() {
    stopListening();
    if (lock_ >= 0) ::close(lock_);
}

SingleInstance::Outcome SingleInstance::claim(bool askToShow, std::chrono::milliseconds wait) {
    // A folder another user owns is theirs to fill: no lock or socket of ours goes there. Nor can one go
    // in a folder on a read-only file system.
    if (!ensurePrivateFolder(folder_)) {
        refusal_ = folderRefusal(folder_).value_or("it can't be created, or closed to other users");
        return Outcome::refused;
    }
    if (auto why = folderRefusal(folder_)) {
        refusal_ = *why;
        return Outcome::refused;
    }
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const Lock lock = tryLock();
        if (lock == Lock::taken) {
            listen();
            return Outcome::first;
        }
        if (lock == Lock::unavailable) return Outcome::first;
        if (!askToShow) return Outcome::notShown;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Outcome::notShown;
        if (askRunningCopy(left)) return Outcome::shown;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

SingleInstance::Lock SingleInstance::tryLock() {
    if (lock_ < 0) lock_ = ::open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_ < 0) return Lock::unavailable;
    if (::flock(lock_, LOCK_EX | LOCK_NB) == 0) return Lock::taken;
    return errno == EWOULDBLOCK ? Lock::held : Lock::unavailable;
}

void SingleInstance::listen() {
    const std::string path = socketPath();
    // We hold the lock, so a socket at the path is a crashed copy's.
    int fd = ControlSocket::listen(path, 8, SOCK_NONBLOCK);
    if (fd < 0) return;
    listen_ = fd;
    bound_ = socketAt(path);
}

bool SingleInstance::askRunningCopy(std::chrono::milliseconds timeout) const {
    int fd = ControlSocket::connect(timeout, socketPath());
    if (fd < 0) return false;
    char buf[sizeof kAnswer] = {};
    ssize_t n = ::read(fd, buf, sizeof kAnswer - 1);
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof kAnswer - 1) && std::string_view(buf) == kAnswer;
}

int SingleInstance::acceptRequests() {
    int shown = 0;
    while (listen_ >= 0) {
        int peer = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ControlSocket::peerIsOurUser(peer)) {
            ++shown;
            (void)!::send(peer, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
        }
        ::close(peer);
    }
    return shown;
}

void SingleInstance::stopListening() {
    if (listen_ < 0) return;
    ::close(listen_);
    listen_ = -1;
    const std::string path = socketPath();
    if (bound_ && socketAt(path) == bound_) ::unlink(path.c_str());
    bound_.reset();
}

}  // namespace vt

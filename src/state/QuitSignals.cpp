#include "state/QuitSignals.h"

#include <cerrno>
#include <csignal>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/Files.h"
#include "sampler/linux/ProcStat.h"

namespace vt {
namespace {

// From the kernel headers; Debian 12's C library has no wrappers for these two calls.
#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

SignalOutcome sendSignal(const ProcessSignal& s, uint32_t uid, int32_t ownPid, const std::string& proc) {
    if (s.pid <= 1 || s.pid == ownPid || s.startTicks == 0) return SignalOutcome::refused;  // never init
    // Pinned from here on: if the process ends and its pid is taken, the checks below read the newcomer
    // and refuse, and a signal through the pidfd can only reach the original.
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, s.pid, 0)));
    if (pidfd.get() < 0 && errno == ESRCH) return SignalOutcome::gone;

    const std::string dir = proc + "/" + std::to_string(s.pid);
    char buf[1024];
    ssize_t n = readInto((dir + "/stat").c_str(), buf, sizeof buf);
    if (n <= 0) return SignalOutcome::gone;
    auto stat = parseProcStat(std::string_view(buf, static_cast<size_t>(n)));
    if (!stat) return SignalOutcome::gone;
    if (stat->startTicks != s.startTicks) return SignalOutcome::reused;
    auto status = readFile(dir + "/status", 64 << 10);
    auto owner = status ? parseStatusUid(*status) : std::nullopt;
    if (!owner) return SignalOutcome::gone;
    if (*owner != uid) return SignalOutcome::foreign;

    int rc;
    if (pidfd.get() >= 0) {
        rc = static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd.get(), s.signal, nullptr, 0));
        if (rc != 0 && errno == ENOSYS) rc = ::kill(s.pid, s.signal);
    } else {
        rc = ::kill(s.pid, s.signal);
    }
    if (rc == 0) return SignalOutcome::sent;
    return errno == ESRCH ? SignalOutcome::gone : SignalOutcome::failed;
}

}  // namespace vt

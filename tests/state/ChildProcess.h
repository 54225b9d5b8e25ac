#pragma once
// A real process to quit: a `sleep 60` child of the test, optionally deaf to SIGTERM or run under another
// user, and the sample row that names it, so a confirmed quit reaches it through the same calls the
// program makes.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/Files.h"
#include "records/ProcessSample.h"
#include "sampler/linux/ProcStat.h"
#include "support/Services.h"

namespace vt::test {

inline uint64_t startOf(pid_t pid) {
    auto text = readFile("/proc/" + std::to_string(pid) + "/stat");
    auto stat = text ? parseProcStat(*text) : std::nullopt;
    return stat ? stat->startTicks : 0;
}

// Whether a signal has reached `pid`: it has ended, or a signal waits for it to be run, which a busy machine
// may not have done yet. Asked once the signals sent to others have done their work, it needs no wait.
inline bool signalled(pid_t pid) {
    auto ended = [pid] {
        auto text = readFile("/proc/" + std::to_string(pid) + "/stat");
        auto stat = text ? parseProcStat(*text) : std::nullopt;
        return !stat || stat->zombie();
    };
    if (ended()) return true;
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status").value_or("");
    for (const std::string field : {"\nSigPnd:", "\nShdPnd:"}) {
        const size_t at = status.find(field);
        if (at != std::string::npos && std::strtoull(status.c_str() + at + field.size(), nullptr, 16) != 0) return true;
    }
    return ended();
}

// A `sleep 60` child, optionally deaf to SIGTERM or run under another user.
class Child {
public:
    explicit Child(bool ignoreTerm = false, std::optional<uid_t> user = std::nullopt) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (ignoreTerm) ::signal(SIGTERM, SIG_IGN);
            if (user && (::setgid(*user) != 0 || ::setuid(*user) != 0)) ::_exit(127);
            ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Once it runs sleep, its signal dispositions and user are the ones it keeps.
        waitFor(patience, [&] { return readLine("/proc/" + std::to_string(pid_) + "/comm") == "sleep"; });
        start_ = startOf(pid_);
    }
    ~Child() {
        if (!ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    uint64_t start() const { return start_; }
    bool signalled() const { return test::signalled(pid_); }
    // The signal that ended it within `seconds`; 0 while it still runs.
    int endedBy(double seconds) {
        int status = 0;
        bool done = waitFor(seconds, [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
        if (!done) return 0;
        ended_ = true;
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }

private:
    pid_t pid_ = -1;
    uint64_t start_ = 0;
    bool ended_ = false;
};

inline ProcessSample sampleOf(const Child& c, uint32_t uid) {
    ProcessSample p;
    p.pid = c.pid();
    p.ppid = ::getpid();
    p.name = "sleep";
    p.uid = uid;
    p.startTicks = c.start();
    return p;
}

}  // namespace vt::test

#include "base/RunTool.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vt {
namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

int decodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Our ends of the tool's three standard streams.
struct Streams {
    int in = -1, out = -1, err = -1;
};

// Starts the tool in a process group of its own with its standard streams on fresh pipes; its pid and
// our ends of the pipes, or -1 when it could not be started.
pid_t spawn(const std::string& path, const std::vector<std::string>& args, const ToolOptions& options,
            Streams& ours) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    if (pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]);
        return -1;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
        return -1;
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (options.environment) {
        for (auto& e : *options.environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so an expired deadline kills everything the tool started too.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(),
                         options.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(in[1]), ::close(out[0]), ::close(err[0]);
        return -1;
    }
    ours = {in[1], out[0], err[0]};
    return pid;
}

// Looks for the tool's exit this often where the kernel gives no descriptor for it.
constexpr auto kExitTick = std::chrono::milliseconds(20);

// A descriptor that turns readable when the tool exits; -1 where the kernel has none.
int exitDescriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Whether the tool has exited, leaving it unreaped: while its zombie stays, its pid (and with it the id of
// its process group) cannot go to another process, so killing the group stays safe.
bool hasExited(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Writes the input and drains both outputs until every stream is closed, the deadline passes, or the
// tool has been gone for `afterExit` while a child it left behind holds a stream open. Input is written
// and output drained in the same loop: a tool that talks before it has read everything cannot deadlock
// against us. True when every stream was closed by the other side.
bool exchange(pid_t pid, Streams s, const ToolOptions& options, Clock::time_point end, ToolResult& result) {
    fcntl(s.in, F_SETFL, O_NONBLOCK);
    size_t written = 0;
    if (options.input.empty()) closeFd(s.in);
    const int exitFd = exitDescriptor(pid);
    bool exited = false;
    Clock::time_point stop = end;

    char buf[16384];
    while (s.in >= 0 || s.out >= 0 || s.err >= 0) {
        pollfd fds[4];
        int n = 0;
        int inIdx = -1, outIdx = -1, errIdx = -1, exitIdx = -1;
        if (s.in >= 0) inIdx = n, fds[n++] = {s.in, POLLOUT, 0};
        if (s.out >= 0) outIdx = n, fds[n++] = {s.out, POLLIN, 0};
        if (s.err >= 0) errIdx = n, fds[n++] = {s.err, POLLIN, 0};
        if (exitFd >= 0 && !exited) exitIdx = n, fds[n++] = {exitFd, POLLIN, 0};
        int left = remainingMs(stop);
        if (left == 0) {
            result.timedOut = stop == end;
            break;
        }
        if (exitFd < 0 && !exited) left = std::min(left, static_cast<int>(kExitTick.count()));
        int ready = ::poll(fds, static_cast<nfds_t>(n), left);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (!exited && (exitFd < 0 || (exitIdx >= 0 && fds[exitIdx].revents)) && hasExited(pid)) {
            exited = true;
            stop = std::min(end, Clock::now() + options.afterExit);
        }
        if (ready == 0) continue;
        if (inIdx >= 0 && fds[inIdx].revents) {
            if (fds[inIdx].revents & (POLLERR | POLLHUP)) {
                closeFd(s.in);
            } else {
                ssize_t w = ::write(s.in, options.input.data() + written, options.input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                else if (w < 0 && errno != EAGAIN && errno != EINTR) closeFd(s.in);
                if (written >= options.input.size()) closeFd(s.in);
            }
        }
        auto drain = [&](int idx, int& fd, std::string& sink) {
            if (idx < 0 || !fds[idx].revents) return;
            ssize_t r = ::read(fd, buf, sizeof buf);
            if (r > 0) {
                size_t room = options.outputLimit > sink.size() ? options.outputLimit - sink.size() : 0;
                sink.append(buf, std::min(room, static_cast<size_t>(r)));
            } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                closeFd(fd);
            }
        };
        drain(outIdx, s.out, result.out);
        drain(errIdx, s.err, result.err);
    }
    const bool closed = s.in < 0 && s.out < 0 && s.err < 0;
    closeFd(s.in);
    closeFd(s.out);
    closeFd(s.err);
    if (exitFd >= 0) ::close(exitFd);
    return closed;
}

// Kills the tool's whole process group, whatever became of the tool itself, and reaps the tool. The
// tool is not reaped before this, so the group's id is still its own.
void killGroup(pid_t pid, ToolResult& result) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = decodeStatus(status);
}

// Waits for the tool's exit within what is left of the deadline; past it, kills its whole process group.
void reap(pid_t pid, Clock::time_point end, ToolResult& result) {
    int status = 0;
    for (;;) {
        pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            result.exitStatus = decodeStatus(status);
            return;
        }
        if (w < 0 && errno != EINTR) return;
        if (remainingMs(end) == 0) break;
        ::usleep(2000);
    }
    result.timedOut = true;
    killGroup(pid, result);
}

}  // namespace

std::optional<ToolResult> runTool(const std::string& path, const std::vector<std::string>& args,
                                  const ToolOptions& options) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    // A tool that exits without reading its input must not take us down with it.
    static std::once_flag ignorePipe;
    std::call_once(ignorePipe, [] {
        struct sigaction old{};
        if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
    });

    Streams streams;
    pid_t pid = spawn(path, args, options, streams);
    if (pid < 0) return std::nullopt;
    const auto end = Clock::now() + options.deadline;
    ToolResult result;
    // Output still open when the exchange ends is held by the tool or what it left behind: the run is
    // over, so all of it goes.
    if (exchange(pid, streams, options, end, result)) reap(pid, end, result);
    else killGroup(pid, result);
    return result;
}

}  // namespace vt

#pragma once
// What the benchmarks that measure whole processes side by side share: a start that dies with the
// benchmark, a process's CPU time and memory so far, the machine's process count, idle children that
// make it up, a stop that leaves no zombie, and figures printed with fixed decimals.
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/Files.h"
#include "sampler/linux/ProcStat.h"

namespace vt::bench {

// Starts `argv` (a full path first) with its standard streams on /dev/null, the `env` entries added to
// its environment and, when given, `fd3` as its descriptor 3; it is killed when the benchmark ends.
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, int fd3 = -1) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (fd3 >= 0) ::dup2(fd3, 3);
        for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// CPU seconds a process has used so far: its utime + stime, which keep the time of threads that have
// ended (a sum over the live threads loses them). The kernel splits its nanosecond run time into the
// two, so the figure is exact to a clock tick or two.
inline std::optional<double> statCpuSeconds(const std::string& statPath) {
    auto text = vt::readFile(statPath);
    if (!text) return std::nullopt;
    auto st = vt::parseProcStat(*text);
    if (!st) return std::nullopt;
    return static_cast<double>(st->utime + st->stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}
inline std::optional<double> cpuSeconds(pid_t pid) { return statCpuSeconds("/proc/" + std::to_string(pid) + "/stat"); }
// The same for one thread alone (a process's main thread has the process's id), from the nanosecond
// run time in its schedstat where the kernel keeps one: a thread has no ended threads to lose, and a
// few milliseconds a sample are lost in whole clock ticks.
inline std::optional<double> threadCpuSeconds(pid_t pid, pid_t tid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
    if (auto text = vt::readFile(dir + "/schedstat"))
        if (auto ns = vt::parseUint(std::string_view(*text).substr(0, text->find(' ')))) return static_cast<double>(*ns) / 1e9;
    return statCpuSeconds(dir + "/stat");
}

// A figure in kB from the process's status file, by its key with the colon ("VmRSS:").
inline std::optional<uint64_t> statusKb(pid_t pid, const char* key) {
    auto text = vt::readFile("/proc/" + std::to_string(pid) + "/status");
    if (!text) return std::nullopt;
    auto at = text->find(key);
    if (at == std::string::npos) return std::nullopt;
    return vt::parseUint(std::string_view(*text).substr(at + std::strlen(key)));
}

// The processes on the machine: the numbered entries of /proc.
inline size_t processCount() {
    size_t n = 0;
    for (const auto& name : vt::listDir("/proc"))
        if (!name.empty() && name[0] >= '1' && name[0] <= '9') ++n;
    return n;
}

inline void stop(pid_t pid, int signal = SIGKILL) {
    if (pid <= 0) return;
    ::kill(pid, signal);
    ::waitpid(pid, nullptr, 0);
}

// Idle children (`sleep`) that make up the machine's process count, killed with the object. The first
// start that fails ends the topping up, and only children that did start are ever signalled.
class Sleepers {
public:
    Sleepers() = default;
    Sleepers(const Sleepers&) = delete;
    Sleepers& operator=(const Sleepers&) = delete;
    ~Sleepers() {
        for (pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    }
    // Starts `n` more.
    void add(size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const pid_t pid = spawn({"/bin/sleep", "1000000"});
            if (pid <= 0) return;
            pids_.push_back(pid);
        }
    }
    // Starts more until the machine holds `target` processes.
    void topUp(size_t target) {
        const size_t have = processCount();
        if (have < target) add(target - have);
    }
    size_t size() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

inline std::string fixed(double v, int decimals) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

}  // namespace vt::bench

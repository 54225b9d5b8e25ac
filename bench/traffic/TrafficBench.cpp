// The per-process network read on a machine of many processes while TCP connections come and go. Idle
// processes (`sleep`, each with ten descriptors, as a desktop's hold a few), a server, long-lived
// processes that connect on request, and before each read one change: connections that only move
// bytes (quiet), a new connection from a process that already holds some (a browser), the first from a
// long-lived process that never held one (a daemon waking), or one from a process started for it (a
// short-lived command). Each read is timed alone. Everything runs in namespaces of the benchmark's own
// (network, processes, and a proc mounted for them), so only its own sockets are dumped and its own
// processes listed, every one of them followed as a copy run by root follows every process; the
// clients' ends count as leaving the computer, the server's as the far end. Needs root. The
// arguments: processes, and the change (0 quiet, 1 a holder's new connection, 2 a long-lived
// process's first, 3 a new process's).
//
// The cost lies mostly in the kernel (listing descriptor tables), so the CPU time counts; under
// valgrind --tool=callgrind --toggle-collect='*timedRead*' the instructions of the timed reads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>
#include <random>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../TcpPeers.h"
#include "base/Files.h"
#include "sampler/linux/ProcFds.h"
#include "sampler/linux/ProcStat.h"
#include "sampler/linux/SocketTraffic.h"

namespace {

using namespace vt;

constexpr int kDescriptors = 10;  // each idle process's
constexpr int kHolders = 16;      // long-lived processes that hold connections from the start
constexpr int kReads = 16;        // timed reads per run
constexpr size_t kKept = 4;       // connections a long-lived process keeps open

void dieWithParent() { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }

// Runs the rest of the benchmark as the first process of namespaces of its own: a network with its
// loopback up, and processes, with a proc of their own mounted over /proc. Returns in that process;
// the one that started it waits for it and exits with its status. False where the machine refuses.
bool enterOwnMachine() {
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWPID) != 0) return false;
    pid_t first = ::fork();
    if (first < 0) return false;
    if (first > 0) {
        int status = 0;
        ::waitpid(first, &status, 0);
        std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    dieWithParent();
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        return false;
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq ifr{};
    std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "lo");
    bool up = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags |= IFF_UP, ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0);
    if (s >= 0) ::close(s);
    return up;
}

// Every process with its start time, in the order /proc lists them, as the sampler gives them.
std::vector<std::pair<int32_t, uint64_t>> processes(int procFd) {
    std::vector<std::pair<int32_t, uint64_t>> out;
    alignas(8) char buf[16384];
    char stat[1024];
    forEachNumericEntry(procFd, buf, sizeof buf, [&](int64_t pid, uint64_t) {
        const std::string path = std::to_string(pid) + "/stat";
        ssize_t n = readInto(path.c_str(), stat, sizeof stat, procFd);
        if (n <= 0) return;
        if (auto st = parseProcStat(std::string_view(stat, static_cast<size_t>(n))))
            out.emplace_back(static_cast<int32_t>(pid), st->startTicks);
    });
    return out;
}

pid_t startServer(int listener) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    dieWithParent();
    vt::bench::drain(listener);
}

int connectTo(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return vt::bench::connectAndSend(a, 200);
}

// A long-lived process that connects when told: 'o' opens a connection (keeping the newest few), 's'
// sends on those it holds; each answered with 'k'.
pid_t startConnector(uint16_t port, int& control) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    pid_t pid = ::fork();
    if (pid != 0) {
        ::close(pair[1]);
        control = pair[0];
        return pid;
    }
    dieWithParent();
    ::close(pair[0]);
    std::vector<int> held;
    char c;
    while (::read(pair[1], &c, 1) == 1) {
        if (c == 'o') {
            if (int s = connectTo(port); s >= 0) held.push_back(s);
            if (held.size() > kKept) {
                ::close(held.front());
                held.erase(held.begin());
            }
        } else {
            char block[100] = {};
            for (int s : held) (void)!::write(s, block, sizeof block);
        }
        (void)!::write(pair[1], "k", 1);
    }
    ::_exit(0);
}

// `sleep` with ten open descriptors.
pid_t startIdle() {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    dieWithParent();
    int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < kDescriptors; ++fd)
        if (fd != null) ::dup2(null, fd);
    ::execl("/bin/sleep", "sleep", "1000000", static_cast<char*>(nullptr));
    ::_exit(127);
}

struct Machine {
    uint16_t port = 0;
    std::vector<pid_t> children;
    std::vector<int> holders, dormant;  // control sockets

    // `processes` in all (the namespace's first among them), the long-lived connectors started at
    // random among the idle ones, so that no order of age finds them first by luck.
    explicit Machine(size_t processes) {
        int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener, 512);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        children.push_back(startServer(listener));
        ::close(listener);
        std::vector<int> kinds(processes > 2 ? processes - 2 : 0, 0);  // 0 idle, 1 holder, 2 dormant
        for (size_t i = 0; i < kinds.size() && i < kHolders + kReads; ++i) kinds[i] = i < kHolders ? 1 : 2;
        std::mt19937 random(42);
        std::shuffle(kinds.begin(), kinds.end(), random);
        for (int kind : kinds) {
            int control = -1;
            pid_t pid = kind == 0 ? startIdle() : startConnector(port, control);
            if (pid <= 0) break;
            children.push_back(pid);
            if (kind) (kind == 1 ? holders : dormant).push_back(control);
        }
        for (int control : holders) tell(control, 'o');
    }
    ~Machine() {
        for (pid_t pid : children) ::kill(pid, SIGKILL);
        for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
        for (int control : holders) ::close(control);
        for (int control : dormant) ::close(control);
    }
    static void tell(int control, char c) {
        (void)!::write(control, &c, 1);
        (void)!::read(control, &c, 1);
    }
    // The clients' ends leave the computer; the server's is the far end.
    SocketTraffic::Leaving leaving() const {
        return [port = htons(port)](const std::vector<SocketTraffic::Socket>& sockets) {
            std::vector<bool> out;
            for (const auto& s : sockets) out.push_back(s.id.idiag_sport != port);
            return std::optional(out);
        };
    }
};

// One timed read, by a name of its own for valgrind's --toggle-collect.
[[gnu::noinline]] std::optional<SocketTraffic::Totals> timedRead(SocketTraffic& traffic,
                                                                 const std::vector<std::pair<int32_t, uint64_t>>& pids) {
    return traffic.read(pids);
}

void SocketTrafficRead(benchmark::State& state) {
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Machine m(static_cast<size_t>(state.range(0)));
    const int change = static_cast<int>(state.range(1));
    SocketTraffic traffic(procFd, 0, m.leaving());
    auto pids = processes(procFd);
    traffic.read(pids);  // primes
    for (int control : m.holders) Machine::tell(control, 's');
    traffic.read(pids);  // places the holders' connections
    size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pid_t newcomer = -1;
        int held = -1;
        switch (change) {
        case 0: for (int control : m.holders) Machine::tell(control, 's'); break;
        case 1: Machine::tell(m.holders[round % m.holders.size()], 'o'); break;
        case 2: Machine::tell(m.dormant[round % m.dormant.size()], 'o'); break;
        case 3:
            newcomer = startConnector(m.port, held);
            Machine::tell(held, 'o');
            break;
        }
        ++round;
        pids = processes(procFd);
        state.ResumeTiming();
        benchmark::DoNotOptimize(timedRead(traffic, pids));
        state.PauseTiming();
        if (newcomer > 0) {
            ::close(held);
            ::kill(newcomer, SIGKILL);
            ::waitpid(newcomer, nullptr, 0);
        }
        state.ResumeTiming();
    }
    state.counters["processes"] = static_cast<double>(pids.size());
    ::close(procFd);
}
BENCHMARK(SocketTrafficRead)
    ->ArgsProduct({{2000, 8000}, {0, 1, 2, 3}})
    ->Iterations(kReads)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    if (!enterOwnMachine()) {
        std::fprintf(stderr, "traffic: no namespaces of our own (run as root)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

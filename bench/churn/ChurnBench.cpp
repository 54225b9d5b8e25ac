// The whole tick while processes come and go, against the tools a user would run instead.
//
// A spawner of its own starts short-lived processes at a steady rate (about 200 a second, each with a
// command line of its own: plain programs, shells that start a child, programs started through env,
// and every fourth in a cgroup of its own where this machine lets us make one), as a busy desktop's
// builds and shells do. While it runs, our whole tick (`--tick`: the sampler with this machine's
// sources, so the process sampler, identities, app grouping and agent tracking, every 2 s), `top -b
// -d 2` and btop (in a pseudo-terminal, refreshing every 2 s) run side by side, and each one's CPU time
// (its threads' run times) is read over the same window after a warm-up. Several rounds; the figures are
// the medians of the rounds, the ratios the medians of each round's ratio with their quartiles. Then the
// same again while a loopback connection moves a few hundred bytes every 100 ms, as a desktop's
// background connections do: only then does our per-process network read have to walk the kernel's
// connection table.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "../BtopPeer.h"
#include "../PeerProcess.h"
#include "../Percentile.h"
#include "base/Files.h"
#include "base/MainPoster.h"
#include "sampler/Sampler.h"
#include "sampler/linux/MachineSources.h"
#include "sampler/linux/ProcStat.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using vt::bench::cpuSeconds;
using vt::bench::median;
using vt::bench::spread;
using vt::bench::spawn;
using vt::bench::stop;
constexpr auto fmt = vt::bench::fixed;
using Steady = std::chrono::steady_clock;

constexpr int kRate = 200;        // processes started per second
constexpr int kRounds = 5;
constexpr double kInterval = 2.0;  // seconds between refreshes, for every tool
constexpr auto kWarmup = 5s;
constexpr auto kWindow = 20s;
constexpr int kCgroups = 8;

// --tick: our whole tick, as the application runs it, until killed. Its main thread wakes only for
// what the sampler posts, as the application's event loop does.
int tick() {
    vt::PostQueue main;
    vt::Sampler sampler(main.poster(), std::make_unique<vt::MachineSources>());
    sampler.start(kInterval);
    for (;;) main.waitAndDrain(3600);
}

// The cgroup v2 folder this process lives in, where the unified hierarchy is mounted; empty when none.
std::string ownCgroupFolder() {
    std::string mount;
    if (auto info = vt::readFile("/proc/self/mountinfo", 1 << 20)) {
        for (std::string_view line : vt::split(*info, '\n')) {
            auto dash = line.find(" - cgroup2 ");
            if (dash == std::string_view::npos) continue;
            auto fields = vt::split(line.substr(0, dash), ' ');
            if (fields.size() > 4) mount = std::string(fields[4]);
            break;
        }
    }
    if (mount.empty()) return {};
    if (auto self = vt::readFile("/proc/self/cgroup"))
        for (std::string_view line : vt::split(*self, '\n'))
            if (vt::startsWith(line, "0::")) return mount + std::string(line.substr(3));
    return {};
}

// Cgroups of their own for some of the spawned processes, made below our own; the reason when the
// machine does not let us (no unified hierarchy, or no right to write into ours).
std::vector<std::string> makeCgroups(std::string& why) {
    std::vector<std::string> out;
    const std::string own = ownCgroupFolder();
    if (own.empty()) {
        why = "no cgroup v2 hierarchy";
        return out;
    }
    for (int i = 0; i < kCgroups; ++i) {
        std::string dir = own + (own.back() == '/' ? "" : "/") + "vantory-churn-" + std::to_string(::getpid()) + "-" +
                          std::to_string(i);
        if (::mkdir(dir.c_str(), 0755) != 0) {
            why = dir + ": " + std::strerror(errno);
            break;
        }
        out.push_back(dir);
    }
    return out;
}

// vfork: a copy of the spawner's memory for every child would cap the rate on a busy machine. The
// child makes only system calls before exec: into its cgroup when given one, output to /dev/null.
[[gnu::noinline]] pid_t startChild(char** args, const char* cgroupProcs, int null) {
    pid_t pid = ::vfork();
    if (pid == 0) {
        if (cgroupProcs) {
            int fd = ::open(cgroupProcs, O_WRONLY | O_CLOEXEC);
            if (fd >= 0) {
                (void)!::write(fd, "0", 1);
                ::close(fd);
            }
        }
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(args[0], args);
        ::_exit(127);
    }
    return pid;
}

// The spawner: a process of its own, so its work is in nobody's figures. Counts what it started in
// `started` (shared with the parent).
[[noreturn]] void spawner(std::atomic<uint64_t>* started, std::vector<std::string> cgroups) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::signal(SIGCHLD, SIG_IGN);  // the children are reaped by the kernel, never left as zombies
    const int null = ::open("/dev/null", O_RDWR);
    const auto period = std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(1.0 / kRate));
    auto next = Steady::now();
    for (uint64_t i = 0;; ++i) {
        const std::string n = std::to_string(i);
        const std::string life = "0.4" + std::string(6 - std::min<size_t>(6, n.size()), '0') + n;
        std::vector<std::string> argv;
        switch (i % 4) {
            case 0: argv = {"/bin/sleep", life}; break;
            case 1: argv = {"/bin/sh", "-c", "sleep 0.3; exit 0 # job " + n}; break;
            case 2: argv = {"/usr/bin/env", "VANTORY_CHURN_JOB=" + n, "/bin/sleep", life}; break;
            default: argv = {"/bin/sleep", life, "--", "job-" + n}; break;
        }
        const std::string* group = (i % 4 == 3 && !cgroups.empty()) ? &cgroups[(i / 4) % cgroups.size()] : nullptr;
        const std::string procs = group ? *group + "/cgroup.procs" : std::string();
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        pid_t pid = startChild(args.data(), group ? procs.c_str() : nullptr, null);
        if (pid > 0) started->fetch_add(1, std::memory_order_relaxed);
        next += period;
        std::this_thread::sleep_until(next);
    }
}

struct Running {
    pid_t pid = -1;
    std::optional<double> cpuAtStart;
};

// A desktop's background TCP traffic: a loopback connection that moves a few hundred bytes every
// 100 ms while it lives, so the machine keeps receiving segments.
class Trickle {
public:
    Trickle() {
        auto pair = vt::test::loopbackPair(AF_INET);
        if (!pair) return;
        std::tie(send_, receive_) = *pair;
        thread_ = std::thread([this] {
            char buf[4096] = {};
            while (running_) {
                if (::send(send_, buf, 300, MSG_NOSIGNAL) <= 0 || ::recv(receive_, buf, sizeof buf, 0) <= 0) break;
                std::this_thread::sleep_for(100ms);
            }
        });
    }
    ~Trickle() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        for (int fd : {send_, receive_})
            if (fd >= 0) ::close(fd);
    }
    Trickle(const Trickle&) = delete;
    Trickle& operator=(const Trickle&) = delete;

private:
    int send_ = -1, receive_ = -1;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// Rounds of ours, top and btop side by side while the spawner runs; prints each round and the medians.
void measure(const char* label, const std::string& dir, const std::atomic<uint64_t>* started) {
    std::printf("%d rounds%s:\n", kRounds, label);
    std::vector<double> ours, top, btop, vsTop, vsBtop, rates;
    for (int round = 0; round < kRounds; ++round) {
        Running us{spawn({"/proc/self/exe", "--tick"}), {}}, t{spawn({"/usr/bin/top", "-b", "-d", fmt(kInterval, 0)}), {}}, b;
        auto peer = std::make_unique<vt::bench::Btop>(dir, static_cast<int>(kInterval * 1000));
        b.pid = peer->pid();
        std::this_thread::sleep_for(kWarmup);
        const uint64_t spawnedBefore = started->load();
        for (Running* r : {&us, &t, &b})
            if (r->pid > 0) r->cpuAtStart = cpuSeconds(r->pid);
        const auto windowStart = Steady::now();
        std::this_thread::sleep_for(kWindow);
        const double seconds = std::chrono::duration<double>(Steady::now() - windowStart).count();
        auto used = [&](const Running& r) -> std::optional<double> {
            auto now = r.pid > 0 ? cpuSeconds(r.pid) : std::nullopt;
            if (!now || !r.cpuAtStart) return std::nullopt;
            return *now - *r.cpuAtStart;
        };
        auto o = used(us), tp = used(t), bt = used(b);
        rates.push_back(static_cast<double>(started->load() - spawnedBefore) / seconds);
        stop(us.pid);
        stop(t.pid);
        peer.reset();
        const double refreshes = seconds / kInterval;
        if (o) ours.push_back(*o / refreshes);
        if (tp) top.push_back(*tp / refreshes);
        if (bt) btop.push_back(*bt / refreshes);
        if (o && tp && *tp > 0) vsTop.push_back(*o / *tp);
        if (o && bt && *bt > 0) vsBtop.push_back(*o / *bt);
        std::printf("round %d: %s processes/s; CPU per refresh: ours %s ms, top %s ms, btop %s ms\n", round + 1,
                    fmt(rates.back(), 0).c_str(), o ? fmt(*o / refreshes * 1e3, 2).c_str() : "-",
                    tp ? fmt(*tp / refreshes * 1e3, 2).c_str() : "-", bt ? fmt(*bt / refreshes * 1e3, 2).c_str() : "-");
    }

    std::printf("median CPU per refresh under churn%s (%s processes/s): ours %s ms, top %s ms", label, fmt(median(rates), 0).c_str(),
                fmt(median(ours) * 1e3, 2).c_str(), fmt(median(top) * 1e3, 2).c_str());
    if (!btop.empty()) std::printf(", btop %s ms", fmt(median(btop) * 1e3, 2).c_str());
    std::printf("\n");
    if (!vsTop.empty()) std::printf("ratio ours/top  %s; goal ≤ 0.75\n", spread(vsTop).c_str());
    if (!vsBtop.empty()) std::printf("ratio ours/btop %s\n", spread(vsBtop).c_str());
    else std::printf("btop not measured (not installed or did not start)\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--tick") == 0) return tick();

    char tmpl[] = "/tmp/vantory-bench-churn-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;

    std::string why;
    std::vector<std::string> cgroups = makeCgroups(why);
    auto* started = static_cast<std::atomic<uint64_t>*>(
        ::mmap(nullptr, sizeof(std::atomic<uint64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (started == MAP_FAILED) return 1;
    new (started) std::atomic<uint64_t>(0);
    pid_t churn = ::fork();
    if (churn == 0) spawner(started, cgroups);
    std::this_thread::sleep_for(2s);

    std::printf("churn: %d processes a second (a quarter of them shells with a child), each living ~0.4 s; ", kRate);
    if (cgroups.empty()) std::printf("no cgroups of their own (%s)\n", why.c_str());
    else std::printf("every fourth in one of %zu cgroups of its own%s\n", cgroups.size(), ::geteuid() == 0 ? " (as root)" : "");
    std::printf("ours, top -b -d 2 and btop side by side, %s s warm-up, %s s window; then again with a trickle of\n"
                "TCP traffic, so the per-process network read finds bytes moving\n",
                fmt(std::chrono::duration<double>(kWarmup).count(), 0).c_str(),
                fmt(std::chrono::duration<double>(kWindow).count(), 0).c_str());

    measure("", dir, started);
    {
        Trickle trickle;
        measure(" with a trickle of TCP traffic", dir, started);
    }

    stop(churn);
    std::this_thread::sleep_for(1s);  // its last children end, so their cgroups can go
    for (const std::string& g : cgroups) ::rmdir(g.c_str());
    std::filesystem::remove_all(dir);

    return 0;
}

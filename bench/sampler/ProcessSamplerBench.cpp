// The per-tick cost of sampling every process, against the tools a user would run instead.
//
// Starts about 2000 idle processes, then runs, one after another, our sampler in a process of its own
// (`--probe`), `top -b -d 1` and btop (in a pseudo-terminal, refreshing every second). Each one's CPU
// time (its threads' run times) is read over the same fixed window after a warm-up, and printed as
// microseconds per process per refresh, with our ratios. The probe also reports its peak memory and
// how many identities it read during the window (0: nothing is re-read for unchanged processes).
//
// `--processes 2000,4000,…` measures instead how the cost grows with the machine's process count: idle
// processes are added until the machine holds each count, and at each one our probe and top run in
// turn. It prints, per count, microseconds per process per refresh (the probe's whole CPU time and the
// part inside sample()), top's, the ratio, the probe's peak resident size and the descriptors it keeps
// (three a process while the open-file limit allows: past that, each further process's files are opened
// and closed again on every tick); then how much more a process costs at the largest count than at the
// smallest (1.00: linear).
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../BtopPeer.h"
#include "../PeerProcess.h"
#include "base/Files.h"
#include "sampler/linux/ProcStat.h"
#include "sampler/linux/ProcessSampler.h"

namespace {

using namespace std::chrono_literals;
using vt::bench::cpuSeconds;
using vt::bench::processCount;
using vt::bench::spawn;
using vt::bench::statusKb;
using vt::bench::stop;
constexpr auto fmt = vt::bench::fixed;
using Clock = std::chrono::steady_clock;

constexpr int kIdle = 2000;
constexpr int kRounds = 3;
constexpr auto kWarmup = 3s;
constexpr auto kWindow = 6s;
constexpr double kInterval = 1.0;  // seconds between refreshes, for every tool
constexpr double kRefreshes = kRounds * std::chrono::duration<double>(kWindow).count() / kInterval;  // measured

// --probe: our sampler, ticking every interval as the application's schedule does (the GPU figures on
// every tick, the network every sixth), until killed.
int probe(const char* report) {
    vt::ProcessSampler sampler;
    auto next = Clock::now();
    size_t samples = 0;
    uint64_t identityAtWarm = 0;
    double tickCpu = 0;
    int ticks = 0;
    const auto warmEnd = Clock::now() + kWarmup;
    for (int tick = 0;; ++tick) {
        timespec a{}, b{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
        samples = sampler.sample(tick % 6 == 0, true).size();
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
        if (Clock::now() < warmEnd) {
            identityAtWarm = sampler.identityReads();
        } else {
            tickCpu += static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e9;
            ++ticks;
        }
        // What the window saw so far, for the parent to read before it stops us.
        std::string line = std::to_string(samples) + " " + std::to_string(sampler.identityReads() - identityAtWarm) +
                           " " + std::to_string(sampler.openDescriptors()) + " " + fmt(tickCpu, 6) + " " +
                           std::to_string(ticks) + "\n";
        vt::writeFileAtomic(report, line, 0644);
        next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kInterval));
        std::this_thread::sleep_until(next);
    }
}

struct Measured {
    double cpu = 0;  // seconds over the window
    bool ok = false;
    // Sums rounds: a total starts {0, true} and stays ok only while every round was measured.
    Measured& operator+=(const Measured& one) {
        cpu += one.cpu;
        ok = ok && one.ok;
        return *this;
    }
};

// Warms a running tool up, then reads its CPU time across the window.
Measured measure(pid_t pid) {
    Measured m;
    std::this_thread::sleep_for(kWarmup);
    auto a = cpuSeconds(pid);
    std::this_thread::sleep_for(kWindow);
    auto b = cpuSeconds(pid);
    if (a && b) {
        m.cpu = *b - *a;
        m.ok = true;
    }
    return m;
}


Measured measureBtop(const std::string& home) {
    vt::bench::Btop btop(home, 1000);
    return btop.pid() > 0 ? measure(btop.pid()) : Measured{};
}

void line(const char* name, double cpu, double ticks, size_t procs) {
    double perTick = cpu / ticks;
    std::printf("%-8s %9s ms per refresh  %7s µs per process per refresh\n", name, fmt(perTick * 1e3, 2).c_str(),
                fmt(perTick / static_cast<double>(procs) * 1e6, 2).c_str());
}

// The probe's report line: samples, identity reads, descriptors kept, CPU inside sample(), ticks.
struct ProbeReport {
    size_t samples = 0, descriptors = 0;
    unsigned long long identities = 0;
    double tickCpu = 0;
    int ticks = 0;
};
std::optional<ProbeReport> parseReport(const std::optional<std::string>& text) {
    ProbeReport r;
    if (!text || std::sscanf(text->c_str(), "%zu %llu %zu %lf %d", &r.samples, &r.identities, &r.descriptors,
                             &r.tickCpu, &r.ticks) != 5 || r.ticks <= 0)
        return std::nullopt;
    return r;
}

// One round of our probe, then top: adds their CPU times over the window to `ours` and `top`, raises
// `peakKb` to the probe's peak resident size and gives the probe's report.
std::optional<ProbeReport> probeThenTop(const std::string& report, Measured& ours, Measured& top, uint64_t& peakKb) {
    pid_t probe = spawn({"/proc/self/exe", "--probe", report});
    ours += measure(probe);
    peakKb = std::max(peakKb, statusKb(probe, "VmHWM:").value_or(0));
    auto r = parseReport(vt::readFile(report));
    stop(probe);

    // top, batch mode, every second, output discarded.
    pid_t pid = spawn({"/usr/bin/top", "-b", "-d", "1"});
    top += measure(pid);
    stop(pid);
    return r;
}

std::vector<size_t> parseCounts(std::string_view list) {
    std::vector<size_t> out;
    for (std::string_view part : vt::split(list, ','))
        if (auto n = vt::parseUint(part); n && *n > 0) out.push_back(static_cast<size_t>(*n));
    std::sort(out.begin(), out.end());
    return out;
}

// The growth with the process count: see the head comment.
int scale(const std::vector<size_t>& counts) {
    char tmpl[] = "/tmp/vantory-bench-XXXXXX";
    if (counts.empty() || !::mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    const std::string report = dir + "/probe";
    vt::bench::Sleepers idle;
    std::printf("%-9s %12s %14s %12s %9s %14s %9s\n", "processes", "ours µs/proc", "sample() µs/p", "top µs/proc",
                "ours/top", "probe peak RSS", "kept fds");
    double first = 0, last = 0;
    for (size_t target : counts) {
        idle.topUp(target);
        std::this_thread::sleep_for(1s);
        const size_t procs = processCount();
        Measured m{0, true}, t{0, true};
        uint64_t peakKb = 0;
        double inside = 0;
        int ticks = 0;
        size_t kept = 0;
        for (int round = 0; round < kRounds; ++round)
            if (auto r = probeThenTop(report, m, t, peakKb)) {
                inside += r->tickCpu;
                ticks += r->ticks;
                kept = std::max(kept, r->descriptors);
            }
        const double n = static_cast<double>(procs);
        const double ours = m.cpu / kRefreshes / n * 1e6, theirs = t.cpu / kRefreshes / n * 1e6;
        const double perProc = ticks > 0 ? inside / ticks / n * 1e6 : 0;
        if (first == 0) first = perProc;
        last = perProc;
        std::printf("%-9zu %12s %14s %12s %9s %10llu KiB %9zu\n", procs, m.ok ? fmt(ours, 2).c_str() : "-",
                    ticks > 0 ? fmt(perProc, 2).c_str() : "-", t.ok ? fmt(theirs, 2).c_str() : "-",
                    m.ok && t.ok && theirs > 0 ? fmt(ours / theirs, 2).c_str() : "-",
                    static_cast<unsigned long long>(peakKb), kept);
        std::fflush(stdout);
    }
    std::filesystem::remove_all(dir);
    if (first > 0)
        std::printf("µs per process inside sample(), largest count against smallest: %s (1.00: linear)\n",
                    fmt(last / first, 2).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--probe") == 0) return probe(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--processes") == 0) return scale(parseCounts(argv[2]));

    char tmpl[] = "/tmp/vantory-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;

    // Idle processes, each its own program image.
    vt::bench::Sleepers idle;
    idle.add(kIdle);
    std::this_thread::sleep_for(1s);
    const size_t procs = processCount();
    std::printf("%zu idle processes started, %zu processes in all; %d rounds of a %s s window after %s s warm-up\n",
                idle.size(), procs, kRounds, fmt(std::chrono::duration<double>(kWindow).count(), 0).c_str(),
                fmt(std::chrono::duration<double>(kWarmup).count(), 0).c_str());

    // Rounds of the three, one after another, so a change in the machine's load falls on all of them.
    const std::string report = dir + "/probe";
    Measured m{0, true}, t{0, true}, b{0, true};
    uint64_t peakKb = 0;
    std::optional<ProbeReport> probeReport;
    for (int round = 0; round < kRounds; ++round) {
        probeReport = probeThenTop(report, m, t, peakKb);
        b += measureBtop(dir);
    }

    std::filesystem::remove_all(dir);

    if (m.ok) line("vantory", m.cpu, kRefreshes, procs);
    if (t.ok) line("top", t.cpu, kRefreshes, procs);
    if (b.ok) line("btop", b.cpu, kRefreshes, procs);
    else std::printf("btop     not measured (not installed or did not start)\n");
    if (const auto& r = probeReport) {
        std::printf("vantory  %s ms per tick inside sample() (%d ticks), %zu processes sampled, %zu descriptors "
                    "kept, %llu identity reads after warm-up\n",
                    fmt(r->tickCpu / r->ticks * 1e3, 2).c_str(), r->ticks, r->samples, r->descriptors, r->identities);
    }
    if (m.ok && b.ok && b.cpu > 0) std::printf("ratio vantory/btop %s (goal ≤ 1.00)\n", fmt(m.cpu / b.cpu, 2).c_str());
    if (m.ok && t.ok && t.cpu > 0) std::printf("ratio vantory/top  %s (goal ≤ 0.75)\n", fmt(m.cpu / t.cpu, 2).c_str());
    if (peakKb) {
        double budget = 10 * 1024 + 2.0 * static_cast<double>(procs);
        std::printf("probe peak RSS %llu KiB (budget %s KiB = 10 MiB + 2 KiB × %zu processes)\n",
                    static_cast<unsigned long long>(peakKb), fmt(budget, 0).c_str(), procs);
    }
    return 0;
}

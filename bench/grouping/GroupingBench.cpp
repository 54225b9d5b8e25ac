// The per-tick cost of turning a busy machine's process list into app rows and agent sessions: 2000
// processes (desktop apps with helpers, shells running tools and scripts, build trees, two agent trees,
// system daemons), caches warm as they are from the second tick on. Also one live tick of this machine:
// sample, agent sessions and rows, the way the sampling schedule calls them.
#include <benchmark/benchmark.h>

#include "sampler/AgentTracker.h"
#include "sampler/AppGrouper.h"
#include "sampler/linux/DesktopEntries.h"
#include "sampler/linux/IdentifiedProcesses.h"
#include "sampler/linux/ProcessSamplerInfo.h"

namespace vt {
namespace {

struct TableInfo final : ProcessInfoSource {
    std::unordered_map<int32_t, std::vector<std::string>> args;
    bool untold = false;  // a machine without systemd: cgroups tell nothing, the process tree does
    int cores() const override { return 8; }
    std::vector<std::string> arguments(int32_t pid) const override {
        auto it = args.find(pid);
        return it == args.end() ? std::vector<std::string>{} : it->second;
    }
    std::optional<std::string> workingFolder(int32_t) const override { return "/home/u/src"; }
    std::optional<std::string> cgroup(int32_t pid) const override {
        if (untold) return "/";
        return "/user.slice/user-1000.slice/app-" + std::to_string(pid / 100) + ".scope";
    }
    ProcessTies ties(int32_t pid) const override {
        if (!untold) return {};
        return ProcessTies{0, pid / 100, 0};
    }
    // Run as root, the terminals' processes (and this program among them) were started in one desktop
    // session, whose bus they carry; the daemons and apps were not.
    int32_t firstMarked = 0;
    std::optional<std::string> environment(int32_t pid, std::string_view name) const override {
        if (firstMarked == 0 || pid < firstMarked || name != "DBUS_SESSION_BUS_ADDRESS") return std::nullopt;
        return "unix:path=/run/user/0/bus";
    }
    std::optional<int32_t> responsiblePid(int32_t) const override { return std::nullopt; }
};

struct Machine {
    std::vector<ProcessSample> processes;
    TableInfo info;
};

Machine busyMachine() {
    Machine m;
    auto add = [&](int32_t pid, int32_t ppid, std::string name, uint32_t uid = 1000) {
        ProcessSample p;
        p.pid = pid;
        p.ppid = ppid;
        p.path = "/usr/bin/" + name;
        p.name = std::move(name);
        p.uid = uid;
        p.started = dateFromUnix(1'700'000'000 + pid);
        p.cpu = (pid % 7) * 0.8;
        p.memory = static_cast<uint64_t>(pid) * 100'000;
        m.processes.push_back(p);
        return &m.processes.back();
    };
    m.processes.reserve(2000);
    int32_t pid = 100;
    for (int i = 0; i < 400; ++i) add(pid++, 1, "daemon" + std::to_string(i % 120), i % 3 == 0 ? 0 : 1000);
    for (int app = 0; app < 30; ++app) {  // apps with helpers
        int32_t main = pid;
        std::string entry = "/usr/share/applications/app" + std::to_string(app) + ".desktop";
        add(pid++, 1, "app" + std::to_string(app))->appPath = entry;
        for (int h = 0; h < 12; ++h) add(pid++, main, "app" + std::to_string(app))->appPath = entry;
    }
    while (m.processes.size() < 1900) {  // terminals: shells with tools, scripts and short build chains
        int32_t shell = pid;
        add(pid++, 1, "bash");
        int32_t py = pid;
        add(pid++, shell, "python3");
        m.info.args[py] = {"python3", "/home/u/src/tool" + std::to_string(py % 40) + ".py"};
        int32_t make = pid;
        add(pid++, shell, "make");
        int32_t cc = pid;
        add(pid++, make, "cc1plus");
        add(pid++, cc, "as");
        int32_t node = pid;
        add(pid++, shell, "node");
        m.info.args[node] = {"node", "/home/u/src/node_modules/.bin/vite"};
    }
    for (int tree = 0; tree < 2; ++tree) {  // agent trees
        int32_t shell = pid;
        add(pid++, 1, "zsh");
        int32_t agent = pid;
        add(pid++, shell, "claude");
        for (int i = 0; i < 48; ++i) add(pid++, agent + (i % 5 == 0 ? 0 : i), i % 2 ? "bash" : "cargo");
    }
    return m;
}

// One tick's agent trees and app rows of the machine, over and over.
void groupTicks(benchmark::State& state, const Machine& m, AppGrouper& grouper, const CPUStat& cpu,
                const MemoryStat& memory) {
    AgentTracker tracker;
    for (auto _ : state) {
        auto agents = tracker.sessions(m.processes, m.info);
        auto rows = grouper.group(m.processes, m.info, agents.members, cpu, memory, 12);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["processes"] = static_cast<double>(m.processes.size());
}

void BM_GroupTick(benchmark::State& state) {
    Machine m = busyMachine();
    AppGrouper grouper(DesktopEntries::lookup);
    CPUStat cpu;
    cpu.total = 0.4;
    MemoryStat memory;
    memory.total = 16ull << 30;
    memory.app = 8ull << 30;
    groupTicks(state, m, grouper, cpu, memory);
    state.counters["us_per_process"] = benchmark::Counter(
        static_cast<double>(m.processes.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GroupTick)->Unit(benchmark::kMicrosecond);

// The same machine run wholly as root without systemd (a container, an OpenRC machine run as root): no
// cgroup tells, so every process is judged by its parents, its terminal and this program's own.
void BM_GroupTickAsRootWithoutSystemd(benchmark::State& state) {
    Machine m = busyMachine();
    m.info.untold = true;
    m.info.firstMarked = 100 + 400 + 30 * 13;
    for (auto& p : m.processes) p.uid = 0;
    AppGrouper grouper(DesktopEntries::lookup, 0, m.processes[1000].pid);
    CPUStat cpu;
    MemoryStat memory;
    memory.total = 16ull << 30;
    groupTicks(state, m, grouper, cpu, memory);
}
BENCHMARK(BM_GroupTickAsRootWithoutSystemd)->Unit(benchmark::kMicrosecond);

void BM_LiveTick(benchmark::State& state) {
    IdentifiedProcesses live;
    ProcessSampler& sampler = live.sampler;
    ProcessSamplerInfo& info = live.info;
    AgentTracker tracker;
    AppGrouper grouper(DesktopEntries::lookup);
    sampler.sample(false, false);
    size_t count = 0;
    for (auto _ : state) {
        auto ps = sampler.sample(false, false);
        auto agents = tracker.sessions(ps, info);
        auto rows = grouper.group(ps, info, agents.members, CPUStat{}, MemoryStat{}, sampler.hidden());
        count = ps.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["processes"] = static_cast<double>(count);
}
BENCHMARK(BM_LiveTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt

BENCHMARK_MAIN();

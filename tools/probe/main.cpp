// vantory-probe: prints what the sampler reads, for developers checking a reading by hand or with jq.
//   vantory-probe --once [--json] [--interval S]   one snapshot (CPU load measured over S, default 1 s)
//   vantory-probe --ticks N [--interval S] [--json]  a line per tick (N = 0: until interrupted)
//   vantory-probe --agents --json                    the agents snapshot read from $HOME
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "agents/AgentsMonitor.h"
#include "base/Files.h"
#include "base/MainPoster.h"
#include "control/AgentsJson.h"
#include "control/SnapshotJson.h"
#include "fmt/LiveLine.h"
#include "sampler/Sampler.h"
#include "sampler/linux/MachineSources.h"

namespace {

using namespace vt;

enum class Mode { once, ticks, agents };

struct Options {
    Mode mode = Mode::ticks;
    bool json = false;
    uint64_t ticks = 0;  // 0: until interrupted
    std::optional<double> interval;
};

const char* const kUsage =
    "usage: vantory-probe --once [--json] [--interval S]\n"
    "       vantory-probe --ticks N [--interval S] [--json]   (N = 0 runs until interrupted)\n"
    "       vantory-probe --agents --json\n";

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    bool once = false, ticks = false, agents = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        if (arg == "--once") {
            once = true;
        } else if (arg == "--agents") {
            agents = true;
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--ticks") {
            auto v = value();
            auto n = v ? parseUint(*v) : std::nullopt;
            if (!n || trim(*v).size() != std::to_string(*n).size()) return std::nullopt;
            o.ticks = *n;
            ticks = true;
        } else if (arg == "--interval") {
            auto v = value();
            auto s = v ? parseDouble(*v) : std::nullopt;
            if (!s || !Sampler::isUsableInterval(*s)) return std::nullopt;
            o.interval = *s;
        } else {
            return std::nullopt;
        }
    }
    if (once + ticks + agents != 1) return std::nullopt;  // exactly one mode
    if (agents && (!o.json || o.interval)) return std::nullopt;
    o.mode = agents ? Mode::agents : once ? Mode::once : Mode::ticks;
    return o;
}

void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void print(const Snapshot& s, bool json, bool pretty) {
    printLine(json ? json::dump(snapshotJson(s), pretty ? 2 : -1) : liveLine(s));
}

volatile std::sig_atomic_t interrupted = 0;

int runOnce(const Options& o) {
    // The first read measures over only a moment, and reads the per-process network and GPU counters
    // for the first time; the second measures everything over the interval since.
    PostQueue main;
    Sampler sampler(main.poster(), std::make_unique<MachineSources>());
    sampler.sampleNow();
    std::this_thread::sleep_for(std::chrono::duration<double>(o.interval.value_or(1.0)));
    print(*sampler.sampleNow(), o.json, true);
    return 0;
}

int runTicks(const Options& o) {
    std::signal(SIGINT, [](int) { interrupted = 1; });
    std::signal(SIGTERM, [](int) { interrupted = 1; });
    PostQueue main;
    uint64_t seen = 0;
    {
        Sampler sampler(main.poster(), std::make_unique<MachineSources>());
        sampler.setOnSnapshot(OnMainThread([&](std::shared_ptr<const Snapshot> s) {
            if (o.ticks != 0 && seen >= o.ticks) return;
            ++seen;
            print(*s, o.json, false);
        }));
        sampler.start(o.interval.value_or(2.0));
        while (!interrupted && (o.ticks == 0 || seen < o.ticks)) main.waitAndDrain(0.2);
    }  // the sampler and its timer stop here
    return 0;
}

int runAgents() {
    // The running agents come from one sample, so live sessions show their processes.
    PostQueue main;
    Sampler sampler(main.poster(), std::make_unique<MachineSources>());
    auto sample = sampler.sampleNow();
    AgentsMonitor monitor(main.poster());
    printLine(json::dump(agentsJson(monitor.readNow(sample ? agentProcesses(*sample) : std::vector<AgentSession>{})), 2));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    auto options = parse(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    switch (options->mode) {
        case Mode::once: return runOnce(*options);
        case Mode::ticks: return runTicks(*options);
        case Mode::agents: return runAgents();
    }
    return 2;
}

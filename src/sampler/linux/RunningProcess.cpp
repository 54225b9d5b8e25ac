/*
 * Builds a one-off description of a process from its stat file, the boot time and its exe link,
 * then lets the agent tracker's rules decide which tool it is. A missing stat, boot time or tick
 * rate makes the whole answer absent; an unreadable exe link only leaves the path empty.
 */
#include "sampler/linux/RunningProcess.h"

#include <unistd.h>

#include "base/Files.h"
#include "sampler/AgentTracker.h"
#include "sampler/linux/ProcStat.h"
#include "sampler/linux/ProcessSampler.h"

namespace vt {

std::optional<RunningProcess> runningProcess(int32_t pid, const SysRoot& root) {
    if (pid <= 0) return std::nullopt;
    const std::string dir = root.procPath(std::to_string(pid));
    char buf[1024];
    ssize_t n = readInto((dir + "/stat").c_str(), buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    auto stat = parseProcStat(std::string_view(buf, static_cast<size_t>(n)));
    if (!stat) return std::nullopt;
    auto procStat = readFile(root.procPath("stat"), 1 << 20);
    std::optional<int64_t> boot = procStat ? parseBootTime(*procStat) : std::nullopt;
    long hz = ::sysconf(_SC_CLK_TCK);
    if (!boot || hz <= 0) return std::nullopt;

    RunningProcess p;
    // Start ticks count from boot: boot at 1000 with 250 ticks at 100 per second gives 1002.5.
    p.started = dateFromUnix(static_cast<double>(*boot) + static_cast<double>(stat->startTicks) / static_cast<double>(hz));
    p.comm = std::string(stat->comm);
    p.ended = stat->zombie();
    if (auto exe = readLink(dir + "/exe")) p.path = exeLinkPath(*exe);
    return p;
}

bool runsClaudeCode(const RunningProcess& process, int32_t pid, const SysRoot& root) {
    bool noArguments = false;
    // The arguments are passed as a callback, so they are read only if the tracker calls it.
    auto tool = AgentTracker::toolOf(process.comm, process.path,
                                     [&] { return ProcessSampler::arguments(pid, root); }, noArguments);
    return tool == "Claude Code";
}

}  // namespace vt

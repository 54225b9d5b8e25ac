#include "state/Quitting.h"

#include <algorithm>
#include <csignal>
#include <unordered_set>

#include "sampler/linux/DesktopEntries.h"
#include "state/AppLists.h"

namespace vt::quitting {
namespace {

std::vector<ProcessSample> targetProcesses(const Snapshot& s, const QuitRequest::Target& target) {
    if (const auto* app = std::get_if<AppUsage>(&target)) {
        std::unordered_set<int32_t> pids(app->pids.begin(), app->pids.end());
        std::vector<ProcessSample> out;
        for (const auto& p : s.processes)
            if (pids.count(p.pid)) out.push_back(p);
        return out;
    }
    return apps::agentTree(s, std::get<AgentSession>(target));
}

}  // namespace

bool canQuit(const Snapshot& s, const AppUsage& app, uint32_t uid, int32_t ownPid) {
    const bool systemEntry = app.bundlePath && DesktopEntries::lookup(*app.bundlePath).system;
    if (app.isSystem || systemEntry || app.pids.empty()) return false;
    if (std::find(app.pids.begin(), app.pids.end(), ownPid) != app.pids.end()) return false;
    std::unordered_set<int32_t> pids(app.pids.begin(), app.pids.end());
    return std::any_of(s.processes.begin(), s.processes.end(),
                       [&](const ProcessSample& p) { return pids.count(p.pid) && p.uid == uid; });
}

std::map<int32_t, uint64_t> captureStarts(const Snapshot& s, const QuitRequest::Target& target) {
    std::map<int32_t, uint64_t> starts;
    for (const auto& p : targetProcesses(s, target))
        if (p.startTicks != 0) starts.emplace(p.pid, p.startTicks);
    return starts;
}

QuitPlan plan(const Snapshot& latest, const QuitRequest& request, bool force, uint32_t uid, int32_t ownPid) {
    QuitPlan out;
    std::vector<ProcessSample> list = targetProcesses(latest, request.target);
    if (request.agent()) std::reverse(list.begin(), list.end());
    const int sig = force ? SIGKILL : SIGTERM;
    for (const auto& p : list) {
        if (p.uid != uid || p.pid == ownPid || p.pid <= 0) continue;
        uint64_t start = p.startTicks;
        if (auto it = request.starts.find(p.pid); it != request.starts.end()) {
            // The pid now names a process started after the person was asked: not the one they confirmed.
            if (start != 0 && start != it->second) continue;
            start = it->second;
        }
        if (start == 0) continue;
        out.targets.push_back({p.pid, start, sig});
    }
    if (const AppUsage* app = request.app())
        out.toast = force ? "Force quit " + app->name : "Asked " + app->name + " to quit";
    else
        out.toast = "Ended the " + request.agent()->tool + " session";
    return out;
}

}  // namespace vt::quitting

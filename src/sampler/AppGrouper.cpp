#include "sampler/AppGrouper.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "base/PlatformWords.h"
#include "sampler/ProgramKinds.h"
#include "sampler/ScriptLabel.h"

namespace vt {

namespace {

bool interpreterName(std::string_view name) {
    std::string low(name);
    std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
    return ScriptLabel::isInterpreter(low);
}

bool isWebHelper(const std::string& path) {
    return path.find("WebKit") != std::string::npos || path.find("QtWebEngineProcess") != std::string::npos;
}

struct Key {
    std::string key, name;
    std::optional<std::string> bundle;
};

}  // namespace

AppGrouper::AppGrouper(AppEntryLookup entries) : entries_(std::move(entries)) {}

void AppGrouper::score(AppUsage& row, int cores, uint64_t memoryTotal) {
    double cpuNorm = std::max(1, cores) * 100.0;
    double memNorm = memoryTotal == 0 ? 1.0 : static_cast<double>(memoryTotal);
    double scores[5] = {
        row.cpu / cpuNorm,
        0.9 * (static_cast<double>(row.memory) / memNorm),
        0.8 * row.gpu,
        (row.diskRead + row.diskWrite) / 150'000'000.0,
        (row.netIn + row.netOut) / 12'000'000.0,
    };
    size_t best = 0;
    for (size_t i = 1; i < 5; ++i)
        if (scores[i] > scores[best]) best = i;
    row.lean = allLeans[best];
    double sum = 1.4 * scores[0] + 0.55 * scores[1] + 0.6 * scores[2] + 0.25 * std::min(1.0, scores[3]) +
                 0.2 * std::min(1.0, scores[4]);
    row.impact = std::min(100.0, 100.0 * sum);
}

std::string AppGrouper::scriptLabel(const ProcessSample& p, const ProcessInfoSource& sampler) {
    if (auto it = labelCache_.find(p.pid);
        it != labelCache_.end() && it->second.started == p.started && it->second.path == p.path)
        return it->second.label;
    // Another user's process may hide its executable's path; its name still says which interpreter runs.
    std::string label = ScriptLabel::describe(p.path.empty() ? p.name : p.path, sampler.arguments(p.pid));
    if (labelCache_.size() > 4000) labelCache_.clear();
    labelCache_[p.pid] = Label{p.started, p.path, label};
    return label;
}

std::vector<AppUsage> AppGrouper::group(const std::vector<ProcessSample>& processes,
                                        const ProcessInfoSource& sampler,
                                        const std::unordered_map<int32_t, std::string>& agentRoots,
                                        const CPUStat& cpu, const MemoryStat& memory, int hidden) {
    // A pid listed twice keeps its first entry.
    std::unordered_map<int32_t, const ProcessSample*> byPid;
    byPid.reserve(processes.size());
    for (const auto& p : processes) byPid.emplace(p.pid, &p);

    std::unordered_map<int32_t, std::optional<std::string>> cgroups;
    auto cgroupOf = [&](int32_t pid) -> const std::optional<std::string>& {
        auto it = cgroups.find(pid);
        if (it == cgroups.end()) it = cgroups.emplace(pid, sampler.cgroup(pid)).first;
        return it->second;
    };

    std::unordered_map<int32_t, Key> memo;
    std::function<const Key&(const ProcessSample&, int)> keyFor = [&](const ProcessSample& p,
                                                                      int depth) -> const Key& {
        if (auto it = memo.find(p.pid); it != memo.end()) return it->second;
        auto remember = [&](Key k) -> const Key& { return memo.insert_or_assign(p.pid, std::move(k)).first->second; };
        // The row's name is looked up once, when the row is made.
        auto bundleKey = [](const std::string& path) { return Key{path, "", path}; };

        if (p.appPath) return remember(bundleKey(*p.appPath));
        if (auto it = agentRoots.find(p.pid); it != agentRoots.end())
            return remember(Key{"agent:" + it->second, it->second, std::nullopt});

        // Web engine helpers are started by a zygote or a broker rather than by their app; the app is the
        // one responsible for them.
        if (isWebHelper(p.path)) {
            if (auto r = sampler.responsiblePid(p.pid)) {
                auto it = byPid.find(*r);
                if (it != byPid.end() && it->second->appPath) return remember(bundleKey(*it->second->appPath));
            }
        } else if (depth <= 11 && p.ppid >= 2) {
            auto it = byPid.find(p.ppid);
            if (it != byPid.end()) {
                const ProcessSample& parent = *it->second;
                bool joins = parent.appPath ? agentRoots.count(parent.pid) > 0
                                            : !ProgramKinds::isShell(parent.name) && !ProgramKinds::isSessionLauncher(parent.name);
                if (joins && parent.uid == p.uid && cgroupOf(p.pid) == cgroupOf(parent.pid)) {
                    Key k = keyFor(parent, depth + 1);
                    return remember(std::move(k));
                }
            }
        }

        if (interpreterName(p.name)) {
            std::string label = scriptLabel(p, sampler);
            return remember(Key{"proc:" + label, label, std::nullopt});
        }
        return remember(Key{"proc:" + p.name, p.name, std::nullopt});
    };

    std::vector<AppUsage> rows;
    std::unordered_map<std::string, size_t> rowIndex;
    for (const auto& p : processes) {
        const Key k = keyFor(p, 0);
        auto [it, fresh] = rowIndex.emplace(k.key, rows.size());
        if (fresh) {
            AppUsage row;
            row.id = k.key;
            row.name = k.name;
            row.bundlePath = k.bundle;
            if (k.bundle) {
                AppEntry entry = entries_(*k.bundle);
                row.name = std::move(entry.name);
                row.bundleID = std::move(entry.id);
                row.isSystem = entry.system;
            }
            row.path = p.path;
            rows.push_back(std::move(row));
        }
        AppUsage& row = rows[it->second];
        row.pids.push_back(p.pid);
        row.cpu += p.cpu;
        row.memory += p.memory;
        row.energy += p.energy;
        row.diskRead += p.diskRead;
        row.diskWrite += p.diskWrite;
        row.netIn += p.netIn;
        row.netOut += p.netOut;
        row.gpu += p.gpu;
        if (isSystemUser(p.uid) && !row.bundlePath) row.isSystem = true;
    }

    int cores = sampler.cores();
    if (hidden > 5) {
        double cpuSum = 0;
        uint64_t memSum = 0;
        for (const auto& r : rows) {
            cpuSum += r.cpu;
            memSum += r.memory;
        }
        AppUsage sys;
        sys.id = "system";
        sys.name = std::string(platform::systemServices);
        sys.isSystem = true;
        sys.cpu = std::max(0.0, cpu.total * cores * 100.0 - cpuSum);
        uint64_t used = memory.used();
        sys.memory = memSum < used ? std::min(memory.wired, used - memSum) : 0;
        rows.push_back(std::move(sys));
    }

    for (auto& r : rows) score(r, cores, memory.total);
    std::sort(rows.begin(), rows.end(), [](const AppUsage& a, const AppUsage& b) {
        if (a.impact != b.impact) return a.impact > b.impact;
        return a.id < b.id;
    });
    return rows;
}

}  // namespace vt

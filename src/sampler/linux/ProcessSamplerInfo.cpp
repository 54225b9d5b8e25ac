/*
 * Answers questions about a process by passing them to the sampler held by reference, which must
 * outlive this object. Cgroup and tie answers come from the identity the sampler keeps, so a pid
 * it has not sampled gives an absent or empty result.
 */
#include "sampler/linux/ProcessSamplerInfo.h"

#include <cmath>
#include <string_view>

namespace vt {

// Rounds to the nearest whole number and gives at least 1, so a caller can divide by it.
int ProcessSamplerInfo::cores() const { return std::max(1, static_cast<int>(std::lround(sampler_.cores()))); }

std::vector<std::string> ProcessSamplerInfo::arguments(int32_t pid) const { return sampler_.argumentsOf(pid); }

std::optional<std::string> ProcessSamplerInfo::workingFolder(int32_t pid) const { return sampler_.workingFolderOf(pid); }

std::optional<std::string> ProcessSamplerInfo::environment(int32_t pid, std::string_view name) const {
    return sampler_.environmentOf(pid, name);
}

std::optional<std::string> ProcessSamplerInfo::cgroup(int32_t pid) const {
    const ProcessIdentity* id = sampler_.identity(pid);
    if (!id || id->cgroup.empty()) return std::nullopt;
    return id->cgroup;
}

// The view points into the sampler's identity, so it must not be held across the next `sample`
// call.
std::string_view ProcessSamplerInfo::cgroupPath(int32_t pid) const {
    const ProcessIdentity* id = sampler_.identity(pid);
    return id ? std::string_view(id->cgroup) : std::string_view();
}

// Two pids without a known cgroup both give an empty path and compare equal.
bool ProcessSamplerInfo::sameCgroup(int32_t a, int32_t b) const { return cgroupPath(a) == cgroupPath(b); }

SystemProcess::Cgroup ProcessSamplerInfo::cgroupSays(int32_t pid, std::string_view root) const {
    return SystemProcess::says(cgroupPath(pid), root);
}

ProcessTies ProcessSamplerInfo::ties(int32_t pid) const {
    const ProcessIdentity* id = sampler_.identity(pid);
    if (!id) return {};
    return ProcessTies{id->group, id->session, id->tty};
}

std::optional<int32_t> ProcessSamplerInfo::responsiblePid(int32_t pid) const { return sampler_.responsiblePid(pid); }

}  // namespace vt

#include "sampler/linux/ProcessSamplerInfo.h"

#include <cmath>

namespace vt {

int ProcessSamplerInfo::cores() const { return std::max(1, static_cast<int>(std::lround(sampler_.cores()))); }

std::vector<std::string> ProcessSamplerInfo::arguments(int32_t pid) const { return sampler_.argumentsOf(pid); }

std::optional<std::string> ProcessSamplerInfo::workingFolder(int32_t pid) const {
    return ProcessSampler::workingFolder(pid, root_);
}

std::optional<std::string> ProcessSamplerInfo::cgroup(int32_t pid) const {
    const ProcessIdentity* id = sampler_.identity(pid);
    if (!id || id->cgroup.empty()) return std::nullopt;
    return id->cgroup;
}

std::optional<int32_t> ProcessSamplerInfo::responsiblePid(int32_t pid) const { return sampler_.responsiblePid(pid); }

}  // namespace vt

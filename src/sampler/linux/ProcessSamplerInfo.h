#pragma once
// The process sampler's answers for the grouper and the agent tracker: what it keeps per process
// (the argument vector, read once when first asked for; the cgroup) and the working folder read on
// demand.
#include "sampler/ProcessInfoSource.h"
#include "sampler/linux/ProcessSampler.h"

namespace vt {

class ProcessSamplerInfo final : public ProcessInfoSource {
public:
    explicit ProcessSamplerInfo(ProcessSampler& sampler, SysRoot root = SysRoot::real())
        : sampler_(sampler), root_(std::move(root)) {}

    int cores() const override;
    std::vector<std::string> arguments(int32_t pid) const override;
    std::optional<std::string> workingFolder(int32_t pid) const override;
    std::optional<std::string> environment(int32_t pid, std::string_view name) const override;
    std::optional<std::string> cgroup(int32_t pid) const override;
    bool sameCgroup(int32_t a, int32_t b) const override;
    SystemProcess::Cgroup cgroupSays(int32_t pid, std::string_view root) const override;
    ProcessTies ties(int32_t pid) const override;
    std::optional<int32_t> responsiblePid(int32_t pid) const override;

private:
    // The kept path, without a copy; empty for a process the sampler does not know.
    std::string_view cgroupPath(int32_t pid) const;

    ProcessSampler& sampler_;  // its responsible-pid answers are cached in it
    SysRoot root_;
};

}  // namespace vt

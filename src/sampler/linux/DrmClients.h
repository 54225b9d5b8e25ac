#pragma once
// GPU time of each process from the DRM client statistics in /proc/<pid>/fdinfo/<fd> ("drm-engine-<e>:
// <ns> ns", summed over engines). Drivers that publish them: i915, xe, amdgpu (5.14+), msm, panfrost;
// elsewhere a process has no GPU time. Which descriptors are DRM devices is listed once per process and
// again about every 30 s, since listing a descriptor table costs a readlink per descriptor.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vt {

class DrmClients {
public:
    // `driFolder`: where the DRM device nodes live (/dev/dri); without it no process can hold a client.
    DrmClients(int procFd, std::string driFolder);

    // GPU nanoseconds of each given process (pid, start ticks) that holds a DRM client. A client shared
    // by several descriptors or processes (same "drm-client-id") counts once, for the first holder.
    std::unordered_map<int32_t, uint64_t> read(const std::vector<std::pair<int32_t, uint64_t>>& pids, double now);

    struct FdInfo {
        std::optional<uint64_t> clientId;
        uint64_t engineNs = 0;  // summed over "drm-engine-<e>" lines in ns ("drm-engine-capacity-" excluded)
        bool hasEngines = false;
    };
    static FdInfo parseFdInfo(std::string_view text);

private:
    struct Tracked {
        uint64_t start = 0;
        double listAt = 0;  // uptime at which the descriptor table is listed again
        uint64_t seen = 0;  // the read that last named the process
        std::vector<int> fds;
    };

    int procFd_;
    std::string driFolder_;
    std::unordered_map<int32_t, Tracked> pids_;
    uint64_t reads_ = 0;
    uint64_t spread_ = 0;
};

}  // namespace vt

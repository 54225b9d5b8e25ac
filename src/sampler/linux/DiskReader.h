#pragma once
// Disk throughput of the physical block devices and the list of mounted volumes.
#include <functional>
#include <optional>
#include <sys/statvfs.h>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/SysRoot.h"
#include "records/Stats.h"
#include "sampler/linux/HardwareMemo.h"
#include "sampler/linux/RateMeter.h"

namespace vt {

// The size of a mounted file system, bytes.
struct VolumeSpace {
    uint64_t total = 0;
    uint64_t free = 0;      // available to an ordinary user
    uint64_t reserved = 0;  // free, but kept back for root
};
// Asks a mount point for its size; statvfs on the real machine, a table in tests.
using VolumeSpaceFn = std::function<std::optional<VolumeSpace>(const std::string& mountPoint)>;

class DiskReader {
public:
    explicit DiskReader(SysRoot root = SysRoot::real(), const Clock& clock = Clock::system(),
                        VolumeSpaceFn space = statVolume);

    DiskStat read();
    // The mounted volumes, the main one first; served from the list of the last `volumeEvery` seconds.
    std::vector<Volume> volumes();

    // How long a volume list stays valid, seconds; the sampler stretches it in background mode.
    double volumeEvery = 30;

    static std::optional<VolumeSpace> statVolume(const std::string& mountPoint);
    // A statvfs answer in bytes. The blocks a file system keeps back for root are told apart: like df's
    // percentage, the volume's meter counts them neither as used nor as free.
    static VolumeSpace space(const struct statvfs& st);

private:
    std::vector<Volume> listVolumes();

    SysRoot root_;
    const Clock& clock_;
    VolumeSpaceFn space_;
    RateMeter meter_;
    HardwareMemo hardware_;
    std::vector<Volume> cachedVolumes_;
    double volumesAt_ = 0;
};

}  // namespace vt

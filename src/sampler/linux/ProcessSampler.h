#pragma once
// Measures every process once per call: identity, memory, CPU in percent of one core, an energy
// estimate, disk, network and GPU figures. Rates are the difference of the process's cumulative
// counters between two readings of that process divided by the uptime between those two readings;
// a reading less than 0.75 s after the last (0.2 s while the process has no rate yet) keeps the last
// rates and measures from the same reading.
//
// The hot path reads only `stat`, `statm` and (for processes we may inspect) `io` of each pid, through
// descriptors kept open between calls; everything else about a process is read once per (pid, start).
// A process born since the previous call is read as cheaply as `top` reads it (its `stat`, `statm` and
// owner, no descriptor kept) and identified at its next sighting, if it lives that long: on a busy
// machine most do not. Its disk and GPU counters are first read then too, so their rates start one
// call later than its CPU rate.
// Not thread-safe: one owner calls it from one queue.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "base/SysRoot.h"
#include "records/ProcessSample.h"
#include "sampler/linux/ProcStat.h"
#include "sampler/linux/ProcessIdentity.h"

namespace vt {

class SocketTraffic;
class DrmClients;
class NvidiaClients;

class ProcessSampler {
public:
    // Gives the app (a desktop entry path) a process belongs to, or absent. Called once for each new
    // (pid, start) and after an exec, at the end of the call that first saw it, so `identity(ppid)` of
    // every process of that call is already known.
    using AppResolver = std::function<std::optional<std::string>(const ProcessIdentity&)>;

    explicit ProcessSampler(SysRoot root = SysRoot::real(), const Clock& clock = Clock::system());
    ~ProcessSampler();
    ProcessSampler(const ProcessSampler&) = delete;
    ProcessSampler& operator=(const ProcessSampler&) = delete;

    // One sample of every process. `network` reads the per-process socket traffic in this call, `gpu`
    // the per-process GPU time; otherwise each process keeps the figure of the last such read.
    std::vector<ProcessSample> sample(bool network, bool gpu);

    // Processes of the last call that the kernel would not show us (hidepid); exited ones do not count.
    int hidden() const { return hidden_; }
    // Online processors at construction.
    double cores() const { return cores_; }

    // The nearest ancestor (at most 12 parent hops) in the same cgroup that has an app; absent when none.
    std::optional<int32_t> responsiblePid(int32_t pid);

    // What the sampler knows of a live process; null when it has not been sampled (or was skipped:
    // kernel threads, zombies). Valid until the next call of `sample`.
    const ProcessIdentity* identity(int32_t pid) const;

    // A sampled process's argument vector, read the first time it is asked for and kept with its
    // identity; a process that has not been sampled is read each time. Empty when unreadable (and then
    // read again when next asked: a process inside exec has no argument area yet).
    std::vector<std::string> argumentsOf(int32_t pid);
    // A process's working folder and a variable of its environment, read as its other files are:
    // through the kept /proc descriptor into a buffer of the sampler's (the whole environment only where
    // it is longer than that and the variable was not found before the buffer's end).
    std::optional<std::string> workingFolderOf(int32_t pid);
    std::optional<std::string> environmentOf(int32_t pid, std::string_view name);

    void setAppResolver(AppResolver resolver) { resolver_ = std::move(resolver); }

    // The machine's measured power (package or battery discharge) in watts, given by whoever reads it;
    // absent leaves every process's energy at 0.
    void setMachinePower(std::optional<double> watts) { machinePower_ = watts; }

    // Cumulative bytes received and sent over TCP by each process we may inspect, counted from this
    // sampler's first network read (the first read only primes). A network read of its own.
    std::map<int32_t, std::pair<uint64_t, uint64_t>> netBytes();

    // A process's argument vector including the first; empty when it cannot be read.
    static std::vector<std::string> arguments(int32_t pid, const SysRoot& root = SysRoot::real());
    // The NUL-separated arguments of a cmdline file.
    static std::vector<std::string> splitArguments(std::string_view cmdline);
    // A process's working folder; absent when it cannot be read or is "/".
    static std::optional<std::string> workingFolder(int32_t pid, const SysRoot& root = SysRoot::real());
    // The value of `name` in the environment a process was started with; absent when it has none or the
    // environment cannot be read (another user's process, one gone meanwhile).
    static std::optional<std::string> environment(int32_t pid, std::string_view name,
                                                  const SysRoot& root = SysRoot::real());

    // How many descriptors the sampler keeps open now, and how many identities it has read so far
    // (for the benchmark and tests).
    size_t openDescriptors() const { return keptFds_; }
    uint64_t identityReads() const { return identityReads_; }

private:
    // Everything kept about one pid; replaced whole when the pid turns out to be another process.
    struct Entry {
        uint64_t startTicks = 0;
        int fdStat = -1, fdStatm = -1, fdIo = -1;
        uint32_t seen = 0;          // generation of the last call that listed the pid
        bool skip = false;          // kernel thread or zombie: not sampled
        uint32_t recheckAt = 0;     // generation at which a skipped pid is read again
        uint64_t folder = 0;        // inode of the skipped pid's /proc folder: another one is another process
        bool inspect = false;       // ours to inspect (io, descriptors)
        bool ioDenied = false;      // `io` gave EACCES for this process
        bool resolve = false;       // identity new or changed: ask the app resolver at the end of the call
        bool reread = false;        // the identity needed the arguments and found none: read it again
        bool hasLast = false;
        bool hasRate = false;       // the rates below were measured between two readings
        bool hasIo = false;         // readBytes/writeBytes hold a real reading
        uint64_t cpuTicks = 0, readBytes = 0, writeBytes = 0;
        double time = 0;                                  // uptime of the reading of those counters
        double cpuRate = 0, readRate = 0, writeRate = 0;  // what they measured against the one before
        bool hasGpuLast = false;
        uint64_t gpuNs = 0;
        double gpuTime = 0, gpuShare = 0;
        bool hasNetLast = false;
        uint64_t netIn = 0, netOut = 0;
        double netTime = 0, netInRate = 0, netOutRate = 0;
        std::optional<std::optional<int32_t>> responsible;  // cached answer
        std::unique_ptr<ProcessIdentity> id;
    };

    // The phases of `sample`, in order: list the pids, read each one (its stat first), name the apps of
    // the new ones, share the machine's power out, then the GPU and network reads when asked for, and forget the
    // pids that are gone.
    void listPids();
    std::optional<ProcStat> readStat(int32_t pid, uint64_t folder, Entry& e, bool& born);
    std::optional<ProcessSample> sampleOne(int32_t pid, uint64_t folder, Entry& e);
    void settleIdentities(std::vector<ProcessSample>& samples, const std::vector<Entry*>& sampled);
    void shareEnergy(std::vector<ProcessSample>& samples) const;
    void readGpu(const std::vector<ProcessSample>& samples, const std::vector<Entry*>& sampled, double now);
    void readNetwork(const std::vector<ProcessSample>& samples, const std::vector<Entry*>& sampled, double now);
    void dropExited();

    // 0, or the -errno that kept the identity from being read.
    ssize_t readIdentity(int32_t pid, Entry& e, std::string_view comm, int32_t ppid, bool provisional);
    std::unique_ptr<ProcessIdentity> baseIdentity(int32_t pid, const Entry& e, std::string_view comm, int32_t ppid,
                                                  uint32_t uid) const;
    std::optional<uint32_t> owner(int32_t pid) const;
    // The command line through the kept /proc descriptor; empty when unreadable.
    std::vector<std::string> readArguments(int32_t pid);
    ssize_t readKept(int& fd, int32_t pid, const char* file, bool keep);
    void closeFds(Entry& e);
    void shedDescriptors();
    // The live processes we may inspect (pid, start ticks); those born since the previous call only
    // when `young`.
    std::vector<std::pair<int32_t, uint64_t>> inspectable(bool young) const;

    SysRoot root_;
    const Clock& clock_;
    int procFd_ = -1;
    std::unordered_map<int32_t, Entry> entries_;
    std::vector<char> dirBuf_;
    std::vector<char> fileBuf_;
    std::vector<char> envBuf_;
    std::vector<std::pair<int32_t, uint64_t>> pids_;  // with the inode of each pid's folder
    std::unique_ptr<SocketTraffic> traffic_;
    std::unique_ptr<DrmClients> drm_;
    std::unique_ptr<NvidiaClients> nvidia_;
    AppResolver resolver_;
    std::optional<double> machinePower_;
    double cores_ = 1;
    double ticksPerSecond_ = 100;
    double bootTime_ = 0;  // Unix seconds
    uint64_t pageSize_ = 4096;
    uint32_t euid_ = 0;
    int hidden_ = 0;
    uint32_t generation_ = 0;
    size_t keptFds_ = 0;
    uint64_t identityReads_ = 0;
    size_t fdBudget_ = 0;  // how many descriptors we may keep open
};

}  // namespace vt

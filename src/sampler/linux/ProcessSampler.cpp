#include "sampler/linux/ProcessSampler.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Files.h"
#include "sampler/linux/DrmClients.h"
#include "sampler/linux/NvidiaClients.h"
#include "sampler/linux/ProcFds.h"
#include "sampler/linux/ProcStat.h"
#include "sampler/ProgramKinds.h"
#include "sampler/linux/SocketTraffic.h"
#include "sampler/linux/WinePrograms.h"

namespace vt {

namespace {

constexpr size_t kFileBuf = 4096;
constexpr size_t kEnvBuf = 32 * 1024;
// A skipped pid (kernel thread, zombie) is read again after this many calls, in case the pid was reused.
constexpr uint32_t kSkipRecheck = 30;
// The kernel counts CPU time in whole clock ticks (10 ms): over a fifth of a second one tick reads 5 %
// of a core. Readings closer than this to a process's last one measure no rate of their own.
constexpr double kShortestSpan = 0.75;
// A process that has no rate yet takes one over a shorter span: the sampler's first read measures
// every process a quarter second after priming it, and a rate to within a few percent says more than
// no rate at all.
constexpr double kShortestFirstSpan = 0.2;

// "<pid>/<file>" into `out`, NUL-terminated.
const char* pidPath(char (&out)[64], int32_t pid, const char* file) {
    auto r = std::to_chars(out, out + 20, pid);
    char* p = r.ptr;
    *p++ = '/';
    size_t n = std::min(std::strlen(file), sizeof out - static_cast<size_t>(p - out) - 1);
    std::memcpy(p, file, n);
    p[n] = 0;
    return out;
}

bool gone(ssize_t err) { return err == -ENOENT || err == -ESRCH; }
bool denied(ssize_t err) { return err == -EACCES || err == -EPERM; }

// The rate of a cumulative counter between two readings `seconds` apart, in counts per second divided by
// `unit`; absent when no time passed or the counter went back (a reset, or another process).
std::optional<double> counterRate(uint64_t now, uint64_t before, double seconds, double unit = 1) {
    if (!(seconds > 0) || now < before) return std::nullopt;
    return static_cast<double>(now - before) / unit / seconds;
}

std::string_view lastComponent(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Raises the soft open-file limit to the hard one and says how many descriptors the sampler may keep,
// leaving plenty for everything else the program opens.
size_t descriptorBudget() {
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
    if (lim.rlim_cur < lim.rlim_max) {
        rlimit raised = lim;
        raised.rlim_cur = lim.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
    }
    constexpr rlim_t reserve = 2048;
    if (lim.rlim_cur == RLIM_INFINITY) return 3 * 32768;
    if (lim.rlim_cur <= 2 * reserve) return 0;
    return static_cast<size_t>(std::min<rlim_t>(lim.rlim_cur - reserve, 3 * 32768));
}

}  // namespace

ProcessSampler::ProcessSampler(SysRoot root, const Clock& clock)
    : root_(std::move(root)), clock_(clock), dirBuf_(64 * 1024), fileBuf_(kFileBuf) {
    procFd_ = ::open(root_.proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    cores_ = n > 0 ? static_cast<double>(n) : 1;
    long tck = ::sysconf(_SC_CLK_TCK);
    ticksPerSecond_ = tck > 0 ? static_cast<double>(tck) : 100;
    long page = ::sysconf(_SC_PAGESIZE);
    pageSize_ = page > 0 ? static_cast<uint64_t>(page) : 4096;
    euid_ = ::geteuid();
    std::optional<int64_t> btime;
    if (auto stat = readFile(root_.procPath("stat"), 1 << 20)) btime = parseBootTime(*stat);
    // The kernel gives the boot time to the second only; the clocks give it exactly, and where they agree
    // with the kernel (this machine's own /proc) a process's start is then known to the clock tick, as
    // ordering it against the times other programs record needs.
    const double exact = unixSeconds(clock_.now()) - clock_.sinceBoot();
    bootTime_ = !btime ? unixSeconds(clock_.now()) - clock_.uptime()
                       : std::abs(exact - (static_cast<double>(*btime) + 0.5)) <= 0.51 ? exact : static_cast<double>(*btime);
    fdBudget_ = descriptorBudget();
    traffic_ = std::make_unique<SocketTraffic>(
        procFd_, euid_, [root = root_](const std::vector<SocketTraffic::Socket>& s) { return SocketTraffic::leaving(root, s); });
    drm_ = std::make_unique<DrmClients>(procFd_, root_.devPath("dri"));
    nvidia_ = std::make_unique<NvidiaClients>(root_);
}

ProcessSampler::~ProcessSampler() {
    for (auto& [pid, e] : entries_) closeFds(e);
    if (procFd_ >= 0) ::close(procFd_);
}

void ProcessSampler::closeFds(Entry& e) {
    for (int* fd : {&e.fdStat, &e.fdStatm, &e.fdIo}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
            --keptFds_;
        }
    }
}

void ProcessSampler::shedDescriptors() {
    // Out of descriptors: keep fewer from now on and give back a share at once.
    fdBudget_ = keptFds_ > 256 ? keptFds_ - 256 : 0;
    for (auto it = entries_.begin(); it != entries_.end() && keptFds_ > fdBudget_; ++it) closeFds(it->second);
}

// Reads a per-process file through its kept descriptor, or opens it (keeping the descriptor when asked
// and the budget allows). A kept descriptor of a process that has exited reads ESRCH; the file is then
// opened again by path, which reaches whatever process holds the pid now.
ssize_t ProcessSampler::readKept(int& fd, int32_t pid, const char* file, bool keep) {
    char* buf = fileBuf_.data();
    if (fd >= 0) {
        ssize_t n;
        do n = ::pread(fd, buf, kFileBuf, 0);
        while (n < 0 && errno == EINTR);
        if (n >= 0) return n;
        ::close(fd);
        fd = -1;
        --keptFds_;
    }
    char path[64];
    pidPath(path, pid, file);
    int f = ::openat(procFd_, path, O_RDONLY | O_CLOEXEC);
    if (f < 0 && (errno == EMFILE || errno == ENFILE)) {
        shedDescriptors();
        f = ::openat(procFd_, path, O_RDONLY | O_CLOEXEC);
    }
    if (f < 0) return -errno;
    ssize_t n;
    do n = ::pread(f, buf, kFileBuf, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        int err = errno;
        ::close(f);
        return -err;
    }
    if (keep && keptFds_ < fdBudget_) {
        fd = f;
        ++keptFds_;
    } else {
        ::close(f);
    }
    return n;
}

std::optional<uint32_t> ProcessSampler::owner(int32_t pid) const {
    // The kernel gives a process's /proc folder its effective user id as owner, even when the files
    // inside belong to root (a process that is not dumpable): one stat instead of reading `status`.
    char path[64];
    struct stat st {};
    if (::fstatat(procFd_, pidPath(path, pid, "."), &st, 0) != 0) return std::nullopt;
    return static_cast<uint32_t>(st.st_uid);
}

std::unique_ptr<ProcessIdentity> ProcessSampler::baseIdentity(int32_t pid, const Entry& e, std::string_view comm,
                                                              int32_t ppid, uint32_t uid) const {
    auto id = std::make_unique<ProcessIdentity>();
    id->pid = pid;
    id->ppid = ppid;
    id->uid = uid;
    id->startTicks = e.startTicks;
    id->started = dateFromUnix(bootTime_ + static_cast<double>(e.startTicks) / ticksPerSecond_);
    id->comm = std::string(comm);
    return id;
}

std::vector<std::string> ProcessSampler::readArguments(int32_t pid) {
    // Most command lines fit the buffer: read through the kept /proc descriptor without a path or a
    // string of their own; a longer one is read whole.
    char path[64];
    ssize_t n = readInto(pidPath(path, pid, "cmdline"), fileBuf_.data(), kFileBuf, procFd_);
    if (n >= static_cast<ssize_t>(kFileBuf)) return arguments(pid, root_);
    if (n <= 0) return {};
    return splitArguments(std::string_view(fileBuf_.data(), static_cast<size_t>(n)));
}

ssize_t ProcessSampler::readIdentity(int32_t pid, Entry& e, std::string_view comm, int32_t ppid, bool provisional) {
    auto uid = owner(pid);
    if (!uid) return -errno;  // exited in the meantime, or refused
    auto id = baseIdentity(pid, e, comm, ppid, *uid);
    e.inspect = euid_ == 0 || id->uid == euid_;
    e.responsible.reset();
    e.reread = false;
    if (provisional) {
        id->name = programName(id->comm, "");
        id->provisional = true;
        e.resolve = false;
        e.id = std::move(id);
        return 0;
    }
    ++identityReads_;

    char path[64];
    char link[4096];
    ssize_t l = ::readlinkat(procFd_, pidPath(path, pid, "exe"), link, sizeof link);
    if (l > 0 && static_cast<size_t>(l) < sizeof link)
        id->path = std::string(exeLinkPath(std::string_view(link, static_cast<size_t>(l))));

    // The kernel's command name is cut at 15 bytes; the executable's file name is the better name. A
    // name that starts with a digit is a version-numbered binary: the name it was started under reads
    // better, and a Windows program's name is the file name of its Windows path, which Wine's loader
    // is started under. Only then, or when the executable cannot be read, are the arguments needed now.
    std::string_view base = lastComponent(id->path);
    const bool numbered = !base.empty() && base.front() >= '0' && base.front() <= '9';
    const bool wine = ProgramKinds::isWineLoader(base);
    if (id->path.empty() || numbered || wine) {
        id->args = readArguments(pid);
        // A process caught inside exec has its new name but no argument area yet: read it again.
        e.reread = id->args.empty();
        if (id->path.empty() && !id->args.empty() && startsWith(id->args.front(), "/")) id->path = id->args.front();
        base = lastComponent(id->path);
    }

    ssize_t n = readInto(pidPath(path, pid, "cgroup"), fileBuf_.data(), kFileBuf, procFd_);
    if (n > 0) id->cgroup = cgroupPath(std::string_view(fileBuf_.data(), static_cast<size_t>(n)));

    if (id->path.empty() || base.empty()) {
        id->name = programName(id->comm, id->args.empty() ? "" : id->args.front());
    } else {
        id->name = std::string(base);
        if (numbered && !id->args.empty() && !id->args.front().empty()) {
            std::string_view first = lastComponent(id->args.front());
            if (!first.empty()) id->name = std::string(first);
        }
        if (wine) {
            std::string program = id->args.empty() ? "" : WinePrograms::programName(id->args.front());
            id->name = program.empty() ? id->comm : std::move(program);
        }
    }

    e.resolve = true;
    e.id = std::move(id);
    return 0;
}

std::vector<ProcessSample> ProcessSampler::sample(bool network, bool gpu) {
    std::vector<ProcessSample> samples;
    hidden_ = 0;
    if (procFd_ < 0) return samples;
    ++generation_;

    listPids();
    samples.reserve(pids_.size());
    std::vector<Entry*> sampled;  // each sample's entry, in the same order
    sampled.reserve(pids_.size());
    for (auto [pid, folder] : pids_) {
        Entry& e = entries_[pid];
        if (auto s = sampleOne(pid, folder, e)) {
            samples.push_back(std::move(*s));
            sampled.push_back(&e);
        }
    }
    settleIdentities(samples, sampled);
    shareEnergy(samples);
    // Each read after the scan is timed when it is made, not when the scan began.
    if (gpu) readGpu(samples, sampled, clock_.uptime());
    if (network) readNetwork(samples, sampled, clock_.uptime());
    // Processes keep the shares of the last GPU and network reads between them.
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i].gpu = sampled[i]->gpuShare;
        samples[i].netIn = sampled[i]->netInRate;
        samples[i].netOut = sampled[i]->netOutRate;
    }
    dropExited();
    return samples;
}

void ProcessSampler::listPids() {
    pids_.clear();
    forEachNumericEntry(procFd_, dirBuf_.data(), dirBuf_.size(), [this](int64_t pid, uint64_t inode) {
        if (pid > 0 && pid <= INT32_MAX) pids_.emplace_back(static_cast<int32_t>(pid), inode);
    });
}

std::optional<ProcStat> ProcessSampler::readStat(int32_t pid, uint64_t folder, Entry& e, bool& born) {
    // The listing is complete: a pid the previous call did not list belongs to a process born since
    // (on the first call every process counts as known).
    born = generation_ > 1 && e.seen + 1 != generation_;
    e.seen = generation_;
    // A kernel thread that exits frees its pid for the next process; a new process has a new folder.
    if (e.skip && generation_ < e.recheckAt && folder == e.folder) return std::nullopt;

    // Descriptors are kept for processes that have lived through one interval already; a newborn's are
    // closed at once, while it still lives, which costs less than closing them after it has exited.
    ssize_t n = readKept(e.fdStat, pid, "stat", !e.skip && !born);
    if (n < 0) {
        // Only a refusal means the process is hidden from us; one that exited since the listing is
        // simply gone.
        if (denied(n)) ++hidden_;
        closeFds(e);
        e = Entry{};
        e.seen = generation_;
        return std::nullopt;
    }
    auto st = parseProcStat(std::string_view(fileBuf_.data(), static_cast<size_t>(n)));
    if (!st) return std::nullopt;
    if ((e.id || e.skip || e.hasLast) && st->startTicks != e.startTicks) {
        // Same pid, another process (born since the previous call listed the pid): start from nothing,
        // so no rate compares two processes.
        closeFds(e);
        e = Entry{};
        e.seen = generation_;
        born = generation_ > 1;
    }
    e.startTicks = st->startTicks;
    if (st->kernelThread() || st->zombie()) {
        closeFds(e);
        e.id.reset();
        e.skip = true;
        e.recheckAt = generation_ + kSkipRecheck;
        e.folder = folder;
        return std::nullopt;
    }
    e.skip = false;
    return st;
}

std::optional<ProcessSample> ProcessSampler::sampleOne(int32_t pid, uint64_t folder, Entry& e) {
    bool born = false;
    auto st = readStat(pid, folder, e, born);
    if (!st) return std::nullopt;
    // The time of this process's own reading: a scan held up part way (a loaded machine) must not
    // pour the wait into the rates of the processes read after it.
    const double now = clock_.uptime();
    const uint64_t cpuTicks = st->utime + st->stime;
    const int32_t ppid = st->ppid;
    // Read again after an exec (a new command name), and once a newborn has lived to its second call.
    if (!e.id || st->comm != e.id->comm || e.reread || (e.id->provisional && !born)) {
        if (ssize_t err = readIdentity(pid, e, st->comm, ppid, born); err != 0) {
            if (denied(err)) ++hidden_;
            return std::nullopt;
        }
    }
    e.id->ppid = ppid;
    e.id->group = st->group;
    e.id->session = st->session;
    e.id->tty = st->tty;

    ProcessSample s;
    s.pid = pid;
    s.ppid = ppid;
    s.name = e.id->name;
    s.path = e.id->path;
    s.appPath = e.id->appPath;
    s.uid = e.id->uid;
    s.started = e.id->started;
    s.startTicks = e.id->startTicks;

    ssize_t n = readKept(e.fdStatm, pid, "statm", !born);
    if (n >= 0) {
        if (auto pages = parseStatmOwnPages(std::string_view(fileBuf_.data(), static_cast<size_t>(n))))
            s.memory = *pages * pageSize_;
    } else if (gone(n)) {
        return std::nullopt;
    }

    if (e.hasLast && now - e.time < (e.hasRate ? kShortestSpan : kShortestFirstSpan)) {
        // Too soon after the last reading (an extra sample between two ticks): its rates stand, and the
        // next reading is measured from the same one, so the disk counters are not read now.
        s.cpu = e.cpuRate;
        s.diskRead = e.readRate;
        s.diskWrite = e.writeRate;
        return s;
    }

    std::optional<ProcIo> io;
    if (e.inspect && !e.ioDenied && !born) {
        n = readKept(e.fdIo, pid, "io", true);
        if (n >= 0) io = parseProcIo(std::string_view(fileBuf_.data(), static_cast<size_t>(n)));
        else if (denied(n)) e.ioDenied = true;  // remembered for this process: it will not change
    }
    if (e.hasLast) {
        e.hasRate = true;
        const double dt = now - e.time;
        if (auto ticks = counterRate(cpuTicks, e.cpuTicks, dt, ticksPerSecond_)) s.cpu = *ticks * 100;
        if (io && e.hasIo) {
            if (auto r = counterRate(io->readBytes, e.readBytes, dt)) s.diskRead = *r;
            if (auto w = counterRate(io->writeBytes, e.writeBytes, dt)) s.diskWrite = *w;
        }
    }
    e.cpuRate = s.cpu;
    e.readRate = s.diskRead;
    e.writeRate = s.diskWrite;
    e.hasLast = true;
    e.cpuTicks = cpuTicks;
    e.time = now;
    if (io) {
        e.hasIo = true;
        e.readBytes = io->readBytes;
        e.writeBytes = io->writeBytes;
    }
    return s;
}

void ProcessSampler::settleIdentities(std::vector<ProcessSample>& samples, const std::vector<Entry*>& sampled) {
    // Now that every process of this call (parents included) is known. A newborn stays in the cgroup it
    // was forked into unless something moves it, so it takes its nearest fully known ancestor's.
    for (Entry* e : sampled) {
        if (!e->id->provisional) continue;
        int32_t cur = e->id->ppid;
        for (int hop = 0; hop < 12 && cur > 0; ++hop) {
            auto p = entries_.find(cur);
            if (p == entries_.end() || !p->second.id || p->second.seen != generation_) break;
            const ProcessIdentity& a = *p->second.id;
            if (!a.provisional) {
                e->id->cgroup = a.cgroup;
                break;
            }
            cur = a.ppid;
        }
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        Entry& e = *sampled[i];
        if (!e.resolve) continue;
        e.resolve = false;
        e.id->appPath = resolver_ ? resolver_(*e.id) : std::nullopt;
        samples[i].appPath = e.id->appPath;
    }
}

void ProcessSampler::shareEnergy(std::vector<ProcessSample>& samples) const {
    // Linux keeps no energy count per process. This is an estimate: the machine's measured power shared
    // out by each process's part of the CPU time used in this interval.
    double cpuSum = 0;
    for (const auto& s : samples) cpuSum += s.cpu;
    if (machinePower_ && *machinePower_ > 0 && cpuSum > 0) {
        for (auto& s : samples) s.energy = *machinePower_ * s.cpu / cpuSum;
    }
}

void ProcessSampler::readGpu(const std::vector<ProcessSample>& samples, const std::vector<Entry*>& sampled,
                             double now) {
    // A newborn's descriptors are listed from its second call on: on a desktop with a GPU, listing
    // every short-lived process's would cost more than measuring it.
    auto table = drm_->read(inspectable(false), now);
    // NVIDIA's driver keeps no per-client times; its library gives each process's share directly.
    auto direct = nvidia_->read(now);
    for (size_t i = 0; i < samples.size(); ++i) {
        Entry& e = *sampled[i];
        double share = 0;
        if (auto it = table.find(samples[i].pid); it != table.end()) {
            const uint64_t ns = it->second;
            if (e.hasGpuLast)
                if (auto busy = counterRate(ns, e.gpuNs, now - e.gpuTime, 1e9)) share = std::min(1.0, *busy);
            e.hasGpuLast = true;
            e.gpuNs = ns;
            e.gpuTime = now;
        }
        if (auto it = direct.find(samples[i].pid); it != direct.end()) share = std::min(1.0, share + it->second);
        e.gpuShare = share;
    }
}

void ProcessSampler::readNetwork(const std::vector<ProcessSample>& samples, const std::vector<Entry*>& sampled,
                                 double now) {
    auto table = traffic_->read(inspectable(true));
    if (!table) {
        for (Entry* e : sampled) e->netInRate = e->netOutRate = 0;
        return;
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        Entry& e = *sampled[i];
        double in = 0, out = 0;
        if (auto it = table->find(samples[i].pid); it != table->end()) {
            auto [inB, outB] = it->second;
            auto inRate = counterRate(inB, e.netIn, now - e.netTime);
            auto outRate = counterRate(outB, e.netOut, now - e.netTime);
            if (e.hasNetLast && inRate && outRate) {
                in = *inRate;
                out = *outRate;
            }
            e.hasNetLast = true;
            e.netIn = inB;
            e.netOut = outB;
            e.netTime = now;
        }
        e.netInRate = in;
        e.netOutRate = out;
    }
}

void ProcessSampler::dropExited() {
    // The listing is complete, so a pid not seen in it is gone.
    if (entries_.size() <= pids_.size()) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.seen != generation_) {
            closeFds(it->second);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<std::pair<int32_t, uint64_t>> ProcessSampler::inspectable(bool young) const {
    std::vector<std::pair<int32_t, uint64_t>> out;
    for (const auto& [pid, e] : entries_)
        if (e.id && !e.skip && e.inspect && e.seen == generation_ && (young || !e.id->provisional))
            out.emplace_back(pid, e.startTicks);
    return out;
}

std::map<int32_t, std::pair<uint64_t, uint64_t>> ProcessSampler::netBytes() {
    std::map<int32_t, std::pair<uint64_t, uint64_t>> out;
    if (auto table = traffic_->read(inspectable(true))) out.insert(table->begin(), table->end());
    return out;
}

std::optional<int32_t> ProcessSampler::responsiblePid(int32_t pid) {
    auto it = entries_.find(pid);
    if (it == entries_.end() || !it->second.id) return std::nullopt;
    Entry& e = it->second;
    if (e.responsible) return *e.responsible;
    std::optional<int32_t> found;
    int32_t cur = e.id->ppid;
    for (int hop = 0; hop < 12 && cur > 0 && cur != pid; ++hop) {
        auto p = entries_.find(cur);
        if (p == entries_.end() || !p->second.id) break;
        const ProcessIdentity& a = *p->second.id;
        if (a.cgroup == e.id->cgroup && a.appPath) {
            found = cur;
            break;
        }
        cur = a.ppid;
    }
    e.responsible = found;
    return found;
}

const ProcessIdentity* ProcessSampler::identity(int32_t pid) const {
    auto it = entries_.find(pid);
    if (it == entries_.end() || it->second.skip) return nullptr;
    return it->second.id.get();
}

std::vector<std::string> ProcessSampler::argumentsOf(int32_t pid) {
    auto it = entries_.find(pid);
    if (it == entries_.end() || it->second.skip || !it->second.id) return arguments(pid, root_);
    ProcessIdentity& id = *it->second.id;
    if (id.args.empty()) id.args = readArguments(pid);
    return id.args;
}


std::vector<std::string> ProcessSampler::arguments(int32_t pid, const SysRoot& root) {
    char rel[64];
    auto text = readFile(root.procPath(pidPath(rel, pid, "cmdline")), 256 * 1024);
    if (!text) return {};
    return splitArguments(*text);
}

std::vector<std::string> ProcessSampler::splitArguments(std::string_view s) {
    std::vector<std::string> out;
    if (s.empty()) return out;
    if (s.back() == '\0') s.remove_suffix(1);
    size_t at = 0;
    for (;;) {
        size_t nul = s.find('\0', at);
        out.emplace_back(s.substr(at, nul == std::string_view::npos ? std::string_view::npos : nul - at));
        if (nul == std::string_view::npos) break;
        at = nul + 1;
    }
    return out;
}

namespace {

// The value of `name` among the NUL-ended entries of an environment; an entry cut off at the end of
// `text` (`whole` false) tells nothing.
std::optional<std::string> variableIn(std::string_view text, std::string_view name, bool whole) {
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t nul = rest.find('\0');
        if (nul == std::string_view::npos && !whole) break;
        const std::string_view entry = rest.substr(0, nul);
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            return std::string(entry.substr(name.size() + 1));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ProcessSampler::environment(int32_t pid, std::string_view name, const SysRoot& root) {
    char rel[64];
    auto text = readFile(root.procPath(pidPath(rel, pid, "environ")), 256 * 1024);
    if (!text) return std::nullopt;
    return variableIn(*text, name, true);
}

std::optional<std::string> ProcessSampler::environmentOf(int32_t pid, std::string_view name) {
    // An environment is often longer than the other files: a buffer of its own, made once.
    if (envBuf_.empty()) envBuf_.resize(kEnvBuf);
    char path[64];
    const ssize_t n = readInto(pidPath(path, pid, "environ"), envBuf_.data(), envBuf_.size(), procFd_);
    if (n <= 0) return std::nullopt;
    const bool whole = n < static_cast<ssize_t>(envBuf_.size());
    std::optional<std::string> found = variableIn(std::string_view(envBuf_.data(), static_cast<size_t>(n)), name, whole);
    if (found || whole) return found;
    return environment(pid, name, root_);
}

std::optional<std::string> ProcessSampler::workingFolderOf(int32_t pid) {
    char path[64];
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(procFd_, pidPath(path, pid, "cwd"), target, sizeof target);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target)) return std::nullopt;
    const std::string_view folder(target, static_cast<size_t>(n));
    if (folder == "/") return std::nullopt;
    return std::string(folder);
}

std::optional<std::string> ProcessSampler::workingFolder(int32_t pid, const SysRoot& root) {
    char rel[64];
    auto link = readLink(root.procPath(pidPath(rel, pid, "cwd")));
    if (!link || link->empty() || *link == "/") return std::nullopt;
    return link;
}

}  // namespace vt

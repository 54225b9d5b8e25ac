#include "sampler/linux/CPUReader.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/Files.h"

namespace vt {

namespace {

// /proc/stat lists the cpu lines first; the rest (interrupt counts) can be long and is not needed.
constexpr size_t kStatBytes = 256 * 1024;

// A counter that went backwards (a processor brought back online restarts its counters) adds nothing.
uint64_t delta(uint64_t before, uint64_t after) { return after >= before ? after - before : 0; }

bool parseTicksLine(std::string_view line, CPUReader::Ticks& t) {
    // "cpuN user nice system idle iowait irq softirq steal guest guest_nice"; old kernels stop after idle.
    size_t pos = 3;
    size_t end = line.find(' ', pos);
    if (end == std::string_view::npos || end == pos) return false;
    int id = -1;
    auto [p, ec] = std::from_chars(line.data() + pos, line.data() + end, id);
    if (ec != std::errc() || p != line.data() + end || id < 0) return false;
    t = CPUReader::Ticks{};
    t.cpu = id;
    // guest and guest_nice are already part of user and nice, so they are not read.
    uint64_t* fields[] = {&t.user, &t.nice, &t.system, &t.idle, &t.iowait, &t.irq, &t.softirq, &t.steal};
    const char* c = line.data() + end;
    const char* stop = line.data() + line.size();
    int got = 0;
    for (uint64_t* f : fields) {
        while (c < stop && *c == ' ') ++c;
        auto [q, e] = std::from_chars(c, stop, *f);
        if (e != std::errc()) break;
        c = q;
        ++got;
    }
    return got >= 4;
}

// The split of a hybrid CPU. Intel's hybrid parts expose one PMU per core type with its cpulist; other
// hybrid designs (Arm big.LITTLE) give each processor a relative capacity. The processors of the lowest
// capacity are the efficiency cores, every faster one counts as a performance core.
void coreTypes(const SysRoot& root, int& performance, int& efficiency) {
    performance = efficiency = 0;
    auto big = readLine(root.sysPath("devices/cpu_core/cpus"));
    auto small = readLine(root.sysPath("devices/cpu_atom/cpus"));
    if (big && small) {
        int p = countCPUList(*big), e = countCPUList(*small);
        if (p > 0 && e > 0) {
            performance = p;
            efficiency = e;
            return;
        }
    }
    std::vector<int64_t> capacities;
    std::string cpuDir = root.sysPath("devices/system/cpu");
    for (const std::string& name : listDir(cpuDir)) {
        if (name.size() < 4 || !startsWith(name, "cpu") || !std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        if (auto c = readInt(cpuDir + "/" + name + "/cpu_capacity")) capacities.push_back(*c);
    }
    if (capacities.empty()) return;
    auto [lo, hi] = std::minmax_element(capacities.begin(), capacities.end());
    if (*lo == *hi) return;  // uniform
    int64_t lowest = *lo;
    efficiency = static_cast<int>(std::count(capacities.begin(), capacities.end(), lowest));
    performance = static_cast<int>(capacities.size()) - efficiency;
}

std::array<double, 3> loadAverages(const std::string& path) {
    std::array<double, 3> load{0, 0, 0};
    char buf[256];
    ssize_t n = readInto(path.c_str(), buf, sizeof buf);
    if (n <= 0) return load;
    auto fields = split(trim(std::string_view(buf, static_cast<size_t>(n))), ' ');
    for (size_t i = 0; i < 3 && i < fields.size(); ++i)
        if (auto v = parseDouble(fields[i]); v && *v >= 0) load[i] = *v;
    return load;
}

}  // namespace

int countCPUList(std::string_view list) {
    list = trim(list);
    if (list.empty()) return 0;
    int count = 0;
    for (std::string_view part : split(list, ',')) {
        part = trim(part);
        size_t dash = part.find('-');
        auto first = parseUint(part.substr(0, dash));
        if (!first) return 0;
        if (dash == std::string_view::npos) {
            ++count;
            continue;
        }
        auto last = parseUint(part.substr(dash + 1));
        if (!last || *last < *first || *last - *first > 65536) return 0;
        count += static_cast<int>(*last - *first + 1);
    }
    return count;
}

CPUReader::CPUReader(SysRoot root)
    : root_(std::move(root)), statPath_(root_.procPath("stat")), loadPath_(root_.procPath("loadavg")) {
    coreTypes(root_, performanceCores_, efficiencyCores_);
}

bool CPUReader::readTicks() {
    if (buffer_.empty()) buffer_.resize(kStatBytes);
    ssize_t n = readInto(statPath_.c_str(), buffer_.data(), buffer_.size());
    if (n <= 0) return false;
    current_.clear();
    std::string_view text(buffer_.data(), static_cast<size_t>(n));
    while (!text.empty()) {
        size_t nl = text.find('\n');
        if (nl == std::string_view::npos) break;  // a line cut off at the end of the buffer
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl + 1);
        if (!startsWith(line, "cpu")) {
            if (!current_.empty()) break;  // past the cpu lines
            continue;
        }
        Ticks t;
        if (parseTicksLine(line, t)) current_.push_back(t);  // "cpu " (the sum) does not parse
    }
    return !current_.empty();
}

CPUStat CPUReader::read() {
    CPUStat stat;
    if (!readTicks()) return stat;
    stat.performanceCores = performanceCores_;
    stat.efficiencyCores = efficiencyCores_;
    stat.load = loadAverages(loadPath_);

    bool sameSet = current_.size() == previous_.size() &&
                   std::equal(current_.begin(), current_.end(), previous_.begin(),
                              [](const Ticks& a, const Ticks& b) { return a.cpu == b.cpu; });
    if (sameSet) {
        double U = 0, S = 0, T = 0;
        stat.cores.reserve(current_.size());
        for (size_t i = 0; i < current_.size(); ++i) {
            const Ticks& a = previous_[i];
            const Ticks& b = current_[i];
            // Interrupt work and time the hypervisor stole are counted with the system's share: a
            // processor busy with them is not free for us, and a starved virtual machine must not look
            // idle. Waiting for I/O is idle time: the processor could run something else.
            double user = static_cast<double>(delta(a.user, b.user) + delta(a.nice, b.nice));
            double system = static_cast<double>(delta(a.system, b.system) + delta(a.irq, b.irq) +
                                                delta(a.softirq, b.softirq) + delta(a.steal, b.steal));
            double idle = static_cast<double>(delta(a.idle, b.idle) + delta(a.iowait, b.iowait));
            double busy = user + system;
            double all = busy + idle;
            stat.cores.push_back(all > 0 ? busy / all : 0);
            U += user;
            S += system;
            T += all;
        }
        if (T > 0) {
            stat.total = (U + S) / T;
            stat.user = U / T;
            stat.system = S / T;
        }
    }
    previous_.swap(current_);
    return stat;
}

}  // namespace vt

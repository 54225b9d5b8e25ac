#include "sampler/linux/MemoryReader.h"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "base/Files.h"

namespace vt::MemoryReader {

namespace {

// The meminfo lines the figures are made of, in kB.
enum Field {
    MemTotal, MemFree, MemAvailable, Buffers, Cached, SwapTotal, SwapFree, AnonPages, Shmem, SReclaimable, SUnreclaim,
    KernelStack, PageTables, SecPageTables, Percpu, Hugetlb, Zswap, FieldCount
};
constexpr std::array<std::string_view, FieldCount> kNames{
    "MemTotal", "MemFree", "MemAvailable", "Buffers", "Cached", "SwapTotal", "SwapFree", "AnonPages", "Shmem",
    "SReclaimable", "SUnreclaim", "KernelStack", "PageTables", "SecPageTables", "Percpu", "Hugetlb", "Zswap"};

struct MemInfo {
    std::array<std::optional<uint64_t>, FieldCount> kB;
    uint64_t bytes(Field f) const { return kB[f].value_or(0) * 1024; }
};

bool readMemInfo(const SysRoot& root, MemInfo& info) {
    char buf[8192];
    ssize_t n = readInto(root.procPath("meminfo").c_str(), buf, sizeof buf);
    if (n <= 0) return false;
    std::string_view text(buf, static_cast<size_t>(n));
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = line.substr(0, colon);
        for (size_t f = 0; f < FieldCount; ++f)
            if (kNames[f] == key) {
                info.kB[f] = parseUint(line.substr(colon + 1));
                break;
            }
    }
    return info.kB[MemTotal].has_value();
}

// RAM that zram devices hold, compressed (mm_stat's third field, mem_used_total, in bytes).
uint64_t zramBytes(const SysRoot& root) {
    uint64_t sum = 0;
    std::string block = root.sysPath("block");
    for (const std::string& name : listDir(block)) {
        if (!startsWith(name, "zram")) continue;
        char buf[512];
        ssize_t n = readInto((block + "/" + name + "/mm_stat").c_str(), buf, sizeof buf);
        if (n <= 0) continue;
        std::string_view text = trim(std::string_view(buf, static_cast<size_t>(n)));
        int field = 0;
        for (std::string_view part : split(text, ' ')) {
            if (part.empty()) continue;
            if (++field == 3) {
                sum += parseUint(part).value_or(0);
                break;
            }
        }
    }
    return sum;
}

// "some avg10=1.23 avg60=… total=…" / "full avg10=…": the avg10 of each line.
std::optional<Pressure> stallPressure(const SysRoot& root) {
    char buf[512];
    ssize_t n = readInto(root.procPath("pressure/memory").c_str(), buf, sizeof buf);
    if (n <= 0) return std::nullopt;  // no PSI in this kernel (or switched off: EOPNOTSUPP)
    std::optional<double> some, full;
    for (std::string_view line : split(std::string_view(buf, static_cast<size_t>(n)), '\n')) {
        size_t at = line.find("avg10=");
        if (at == std::string_view::npos) continue;
        auto v = parseDouble(line.substr(at + 6));
        if (startsWith(line, "some")) some = v;
        else if (startsWith(line, "full")) full = v;
    }
    if (!some) return std::nullopt;
    return pressureFromStalls(*some, full.value_or(0));
}

uint64_t sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

Pressure pressureFromStalls(double someAvg10, double fullAvg10) {
    // "full" means every runnable task waited on memory: the machine is thrashing or reclaiming hard.
    if (fullAvg10 >= 10) return Pressure::critical;
    // "some" means at least one task waited: reclaim or swap-in is slowing work down.
    if (someAvg10 >= 10 || fullAvg10 >= 2) return Pressure::warning;
    return Pressure::normal;
}

Pressure pressureFromAvailable(uint64_t available, uint64_t total) {
    if (total == 0) return Pressure::normal;
    double share = static_cast<double>(available) / static_cast<double>(total);
    if (share < 0.05) return Pressure::critical;
    if (share < 0.10) return Pressure::warning;
    return Pressure::normal;
}

uint64_t total() {
    static const uint64_t value = [] {
        MemInfo info;
        if (readMemInfo(SysRoot::real(), info)) return info.bytes(MemTotal);
        long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
        return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : uint64_t(0);
    }();
    return value;
}

MemoryStat read(const SysRoot& root) {
    MemoryStat m;
    MemInfo info;
    if (!readMemInfo(root, info)) {
        m.total = total();
        return m;
    }
    m.total = info.bytes(MemTotal);
    // How the kernel's accounting maps onto the record, so that app + wired + compressed is the memory
    // in use (close to MemTotal − MemAvailable), and used, cached and free are distinct parts of the
    // whole:
    // - app: anonymous memory of processes plus shared memory and tmpfs (both live only in RAM or swap;
    //   graphics buffers are often shmem).
    // - wired: kernel memory that cannot be reclaimed and belongs to no process (unreclaimable slab,
    //   kernel stacks, page tables, per-CPU areas) and reserved huge pages.
    // - compressed: RAM holding compressed pages, in zram devices and in the zswap pool. Neither is
    //   counted in any other meminfo line.
    // - cached: file pages, buffers and reclaimable kernel caches: in use, but given back on demand,
    //   so not part of `used` (shmem is in Cached too and is taken out, it is already in app).
    // - free: memory holding nothing at all (MemFree). Not MemAvailable, which counts the cache again;
    //   never more than what used and cached leave.
    m.app = info.bytes(AnonPages) + info.bytes(Shmem);
    m.wired = info.bytes(SUnreclaim) + info.bytes(KernelStack) + info.bytes(PageTables) +
              info.bytes(SecPageTables) + info.bytes(Percpu) + info.bytes(Hugetlb);
    m.compressed = zramBytes(root) + info.bytes(Zswap);
    m.cached = sub(info.bytes(Cached), info.bytes(Shmem)) + info.bytes(Buffers) + info.bytes(SReclaimable);
    const uint64_t rest = sub(sub(m.total, m.used()), m.cached);
    m.free = info.kB[MemFree] ? std::min(info.bytes(MemFree), rest) : rest;
    m.swapTotal = info.bytes(SwapTotal);
    m.swapUsed = sub(m.swapTotal, info.bytes(SwapFree));
    if (auto p = stallPressure(root)) m.pressure = *p;
    else if (info.kB[MemAvailable]) m.pressure = pressureFromAvailable(info.bytes(MemAvailable), m.total);
    return m;
}

}  // namespace vt::MemoryReader

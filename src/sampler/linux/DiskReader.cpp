#include "sampler/linux/DiskReader.h"

#include <algorithm>
#include <array>
#include <map>
#include <sys/statvfs.h>

#include "base/Files.h"

namespace vt {

namespace {

constexpr uint64_t sectorBytes = 512;  // /sys/block/*/stat counts 512-byte sectors whatever the device's own
constexpr uint64_t smallestVolume = 1'000'000'000;

// Mounts whose statvfs may hang on a server or a user-space daemon; the sampler thread never asks them.
bool remoteOrFuse(std::string_view type) {
    static constexpr std::array<std::string_view, 17> remote{
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "9p", "virtiofs",
        "lustre", "davfs", "coda", "gfs2", "ocfs2", "orangefs"};
    return startsWith(type, "fuse") || std::find(remote.begin(), remote.end(), type) != remote.end();
}

// File systems that live on a disk but are not known by a /dev source.
bool poolFileSystem(std::string_view type) { return type == "zfs" || type == "bcachefs"; }

struct Mount {
    std::string device;  // major:minor
    std::string root;    // the mounted folder within its file system ("/" unless a bind or subvolume)
    std::string point;
    std::string type;
    std::string source;
};

// mountinfo writes space, tab, line feed and backslash as \ooo octal.
std::string unescapeOctal(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        auto digit = [&](size_t k) { return s[k] >= '0' && s[k] <= '7'; };
        if (s[i] == '\\' && i + 3 < s.size() && digit(i + 1) && digit(i + 2) && digit(i + 3)) {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += s[i];
    }
    return out;
}

// udev writes unsafe bytes of a label as \xNN.
std::string unescapeHex(std::string_view s) {
    std::string out;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hex(s[i + 2]) >= 0 && hex(s[i + 3]) >= 0) {
            out += static_cast<char>(hex(s[i + 2]) * 16 + hex(s[i + 3]));
            i += 3;
            continue;
        }
        out += s[i];
    }
    return out;
}

std::vector<Mount> parseMountInfo(std::string_view text) {
    std::vector<Mount> out;
    for (auto line : split(text, '\n')) {
        auto fields = split(trim(line), ' ');
        // id parent major:minor root point options [optional fields...] - type source super-options
        auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 7 || dash == fields.end() || dash - fields.begin() < 6 || fields.end() - dash < 3) continue;
        Mount m;
        m.device = std::string(fields[2]);
        m.root = unescapeOctal(fields[3]);
        m.point = unescapeOctal(fields[4]);
        m.type = unescapeOctal(dash[1]);
        m.source = unescapeOctal(dash[2]);
        out.push_back(std::move(m));
    }
    return out;
}

std::string lastComponent(const std::string& path) {
    if (path == "/") return path;
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

DiskReader::DiskReader(SysRoot root, const Clock& clock, VolumeSpaceFn space)
    : root_(std::move(root)), clock_(clock), space_(std::move(space)) {}

VolumeSpace DiskReader::space(const struct statvfs& st) {
    const uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    const uint64_t blocks = st.f_blocks, freeBlocks = std::min<uint64_t>(st.f_bfree, blocks);
    const uint64_t available = std::min<uint64_t>(st.f_bavail, freeBlocks);
    return VolumeSpace{blocks * unit, available * unit, (freeBlocks - available) * unit};
}

std::optional<VolumeSpace> DiskReader::statVolume(const std::string& mountPoint) {
    struct statvfs st{};
    if (::statvfs(mountPoint.c_str(), &st) != 0) return std::nullopt;
    return space(st);
}

DiskStat DiskReader::read() {
    DiskStat stat;
    const std::string base = root_.sysPath("block");
    auto devices = listDir(base);
    if (devices.empty()) {
        // /sys/block could not be listed: every disk keeps its counters for the next read.
        stat.volumes = volumes();
        return stat;
    }
    meter_.begin(clock_.uptime());
    hardware_.begin();
    char buf[512];
    for (const auto& dev : devices) {
        // Only real hardware: loop, zram, device-mapper and md devices have no `device` link, and
        // counting them would count the same bytes twice.
        if (!hardware_.real(dev, [&] { return exists(base + "/" + dev + "/device"); })) continue;
        ssize_t n = readInto((base + "/" + dev + "/stat").c_str(), buf, sizeof buf - 1);
        if (n <= 0) {
            meter_.keep(dev);
            continue;
        }
        std::string_view text(buf, static_cast<size_t>(n));
        std::array<uint64_t, 7> f{};
        size_t got = 0;
        for (auto field : split(trim(text), ' ')) {
            if (field.empty()) continue;
            auto v = parseUint(field);
            if (!v) break;
            f[got++] = *v;
            if (got == f.size()) break;
        }
        if (got < f.size()) {
            meter_.keep(dev);
            continue;
        }
        meter_.add(dev, f[2] * sectorBytes, f[6] * sectorBytes);
    }
    hardware_.finish();
    auto rates = meter_.finish();
    stat.readRate = rates.in;
    stat.writeRate = rates.out;
    stat.volumes = volumes();
    return stat;
}

std::vector<Volume> DiskReader::volumes() {
    double now = clock_.uptime();
    if (volumeEvery > now - volumesAt_ && !cachedVolumes_.empty()) return cachedVolumes_;
    volumesAt_ = now;
    cachedVolumes_ = listVolumes();
    return cachedVolumes_;
}

std::vector<Volume> DiskReader::listVolumes() {
    auto text = readFile(root_.procPath("self/mountinfo"));
    if (!text) return {};
    auto mounts = parseMountInfo(*text);

    // A later mount on the same point hides the earlier one.
    std::map<std::string, size_t> lastAtPoint;
    for (size_t i = 0; i < mounts.size(); ++i) lastAtPoint[mounts[i].point] = i;

    // One volume per file system: binds, subvolumes and second mounts of it show the same space.
    // The root mount wins, then a mount of the file system's own top, then the first met.
    std::map<std::string, size_t> chosen;
    auto rank = [](const Mount& m) { return m.point == "/" ? 0 : m.root == "/" ? 1 : 2; };
    std::vector<std::string> order;
    for (size_t i = 0; i < mounts.size(); ++i) {
        const Mount& m = mounts[i];
        if (lastAtPoint[m.point] != i) continue;
        if (remoteOrFuse(m.type) || m.type == "squashfs") continue;
        if (m.point != "/" && !startsWith(m.source, "/dev/") && !poolFileSystem(m.type)) continue;
        auto [it, fresh] = chosen.try_emplace(m.device, i);
        if (fresh) order.push_back(m.device);
        else if (rank(m) < rank(mounts[it->second])) it->second = i;
    }

    // Labels by kernel device name ("sda2" → "My Disk").
    std::map<std::string, std::string> labels;
    const std::string byLabel = root_.devPath("disk/by-label");
    for (const auto& entry : listDir(byLabel))
        if (auto target = readLink(byLabel + "/" + entry)) labels[lastComponent(*target)] = unescapeHex(entry);

    std::vector<Volume> out;
    for (const auto& device : order) {
        const Mount& m = mounts[chosen[device]];
        auto space = space_(m.point);
        if (!space || space->total <= smallestVolume) continue;
        std::string kernelName;
        if (auto link = readLink(root_.sysPath("dev/block/" + m.device))) kernelName = lastComponent(*link);
        else if (startsWith(m.source, "/dev/")) {
            auto resolved = readLink(root_.devPath(m.source.substr(5)));
            kernelName = lastComponent(resolved.value_or(m.source));
        }
        Volume v;
        auto label = labels.find(kernelName);
        v.name = label != labels.end() && !kernelName.empty() ? label->second : lastComponent(m.point);
        v.path = m.point;
        v.total = space->total;
        v.free = std::min(space->free, space->total);
        v.reserved = std::min(space->reserved, space->total - v.free);
        v.isMain = m.point == "/";
        out.push_back(std::move(v));
    }
    std::stable_sort(out.begin(), out.end(), [](const Volume& a, const Volume& b) { return a.isMain && !b.isMain; });
    return out;
}

}  // namespace vt

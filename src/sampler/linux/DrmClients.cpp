/*
 * GPU time per process is summed from the fdinfo text of the descriptors that link into /dev/dri.
 * Finding those descriptors is the costly part, so the list is kept per pid between calls, while
 * the fdinfo text is read afresh each time. The results are the drivers' running totals, not
 * rates. Calls must pass `now` in seconds from one steady clock, since it decides when a list is
 * renewed.
 */
#include "sampler/linux/DrmClients.h"

#include <charconv>
#include <cstring>
#include <unordered_set>

#include "base/Files.h"
#include "sampler/linux/ProcFds.h"

namespace vt {

namespace {
constexpr double kRelist = 30;
}

DrmClients::DrmClients(int procFd, std::string driFolder) : procFd_(procFd), driFolder_(std::move(driFolder)) {}

DrmClients::FdInfo DrmClients::parseFdInfo(std::string_view text) {
    FdInfo info;
    for (std::string_view line : split(text, '\n')) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = line.substr(0, colon);
        std::string_view value = trim(line.substr(colon + 1));
        if (key == "drm-client-id") {
            info.clientId = parseUint(value);
        } else if (startsWith(key, "drm-engine-") && !startsWith(key, "drm-engine-capacity-")) {
            // A value in another unit is skipped, as adding it to nanoseconds would spoil the sum.
            if (!endsWith(value, " ns")) continue;
            if (auto ns = parseUint(value)) {
                info.engineNs += *ns;
                info.hasEngines = true;
            }
        }
    }
    return info;
}

std::unordered_map<int32_t, uint64_t> DrmClients::read(const std::vector<std::pair<int32_t, uint64_t>>& pids,
                                                       double now) {
    std::unordered_map<int32_t, uint64_t> out;
    // A machine without DRM devices (a server, most virtual machines) spares every descriptor listing.
    if (!isDirectory(driFolder_)) {
        pids_.clear();
        return out;
    }
    ++reads_;
    std::unordered_set<uint64_t> clients;
    char path[64];
    char buf[4096];
    for (auto [pid, start] : pids) {
        auto [it, added] = pids_.try_emplace(pid);
        Tracked& t = it->second;
        // A pid with a different start time belongs to a new process, so the old descriptor list
        // is thrown away. Setting listAt to now makes the listing below run at once.
        bool first = added || t.start != start;
        if (first) t = Tracked{start, now, reads_, {}};
        t.seen = reads_;
        if (now >= t.listAt) {
            t.fds.clear();
            forEachFdLink(procFd_, pid, [&](int fd, std::string_view link) {
                if (startsWith(link, "/dev/dri/")) t.fds.push_back(fd);
            });
            // The first renewal is spread over the period, so processes first seen together (all of
            // them, at start) are not listed again all on one call.
            t.listAt = now + (first ? kRelist * static_cast<double>(1 + spread_++ % 64) / 64 : kRelist);
        }
        for (int fd : t.fds) {
            auto r = std::to_chars(path, path + 20, pid);
            const char mid[] = "/fdinfo/";
            std::memcpy(r.ptr, mid, sizeof mid - 1);
            auto e = std::to_chars(r.ptr + sizeof mid - 1, path + 63, fd);
            *e.ptr = 0;
            ssize_t n = readInto(path, buf, sizeof buf, procFd_);
            // A descriptor may have been closed since it was listed; it yields nothing until the
            // next listing drops it.
            if (n <= 0) continue;
            FdInfo info = parseFdInfo(std::string_view(buf, static_cast<size_t>(n)));
            if (!info.hasEngines) continue;
            if (info.clientId && !clients.insert(*info.clientId).second) continue;
            // A process with engine lines gets an entry even at 0 ns; one without any is absent
            // from the result.
            out[pid] += info.engineNs;
        }
    }
    // Each given pid has an entry by now, so a larger map means some processes were not named in
    // this call.
    if (pids_.size() > pids.size()) std::erase_if(pids_, [this](const auto& p) { return p.second.seen != reads_; });
    return out;
}

}  // namespace vt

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

DrmClients::DrmClients(int procFd) : procFd_(procFd) {}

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
    std::unordered_map<int32_t, Tracked> next;
    next.reserve(pids.size());
    for (auto [pid, start] : pids) {
        auto it = pids_.find(pid);
        if (it != pids_.end() && it->second.start == start) {
            next.emplace(pid, std::move(it->second));
        } else {
            // Spread the first listings' renewals over the period so they do not all land on one call.
            double offset = static_cast<double>(spread_++ % 64) * kRelist / 64;
            next.emplace(pid, Tracked{start, now + offset - kRelist, {}});
        }
    }
    pids_ = std::move(next);

    std::unordered_map<int32_t, uint64_t> out;
    std::unordered_set<uint64_t> clients;
    char path[64];
    char buf[4096];
    for (auto& [pid, t] : pids_) {
        if (now >= t.listAt) {
            t.fds.clear();
            forEachFdLink(procFd_, pid, [&](int fd, std::string_view link) {
                if (startsWith(link, "/dev/dri/")) t.fds.push_back(fd);
            });
            t.listAt = now + kRelist;
        }
        for (int fd : t.fds) {
            auto r = std::to_chars(path, path + 20, pid);
            const char mid[] = "/fdinfo/";
            std::memcpy(r.ptr, mid, sizeof mid - 1);
            auto e = std::to_chars(r.ptr + sizeof mid - 1, path + 63, fd);
            *e.ptr = 0;
            ssize_t n = readInto(path, buf, sizeof buf, procFd_);
            if (n <= 0) continue;
            FdInfo info = parseFdInfo(std::string_view(buf, static_cast<size_t>(n)));
            if (!info.hasEngines) continue;
            if (info.clientId && !clients.insert(*info.clientId).second) continue;
            out[pid] += info.engineNs;
        }
    }
    return out;
}

}  // namespace vt

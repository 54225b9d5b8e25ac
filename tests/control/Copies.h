#pragma once
// Copies of the built program that a test started without being their parent (the --mcp mode starts the
// application detached): found in /proc by their executable and by an entry of their environment that
// only this test gave them, and stopped by pid. A copy that has ended but is not reaped yet counts as gone.
// What a copy started for an agent reports of its start is read from the channel it was given.
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/Files.h"
#include "support/Services.h"

namespace vt::test {

inline std::vector<pid_t> copiesWith(const std::string& entry) {
    std::vector<pid_t> out;
    for (const std::string& name : listDir("/proc")) {
        std::optional<uint64_t> pid = parseUint(name);
        if (!pid || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string dir = "/proc/" + name;
        if (readLink(dir + "/exe") != VANTORY_EXECUTABLE) continue;
        const std::string stat = readFile(dir + "/stat").value_or("");
        if (size_t close = stat.rfind(')'); close == std::string::npos || stat.compare(close, 3, ") Z") == 0) continue;
        const std::string environment = readFile(dir + "/environ").value_or("");
        for (std::string_view e : split(environment, '\0'))
            if (e == entry) out.push_back(static_cast<pid_t>(*pid));
    }
    return out;
}

// Ends every copy with `entry`: true when all are gone within the tests' patience.
inline bool stopCopies(const std::string& entry) {
    for (pid_t pid : copiesWith(entry)) ::kill(pid, SIGTERM);
    return waitFor(patience, [&] { return copiesWith(entry).empty(); });
}

// The started copy's report channel, read up to its first line (or its end) within the tests' patience;
// absent when nothing was started.
inline std::optional<std::string> reportOf(int channel) {
    if (channel < 0) return std::nullopt;
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
    while (got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{channel, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char chunk[512];
        ssize_t n = ::read(channel, chunk, sizeof chunk);
        if (n <= 0) break;
        got.append(chunk, size_t(n));
    }
    ::close(channel);
    return got;
}

}  // namespace vt::test

#pragma once
// Who a process is: the facts that stay put for the life of one program image. The process sampler
// reads them once for each (pid, start time), and again only when the process runs another program
// (its command name in `stat` changes); the app-identity resolver, the grouper and the agent tracker
// build on them. A process born since the sampler's previous call has a provisional identity until
// its next one: most such processes are gone by then (a build's compilers, a shell's commands), and
// reading the rest of who they are would cost several times what measuring them does.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Clock.h"

namespace vt {

struct ProcessIdentity {
    int32_t pid = 0;
    int32_t ppid = 0;          // kept current: refreshed from `stat` on every sample
    int32_t group = 0;         // kept current too: the process group's leader
    int32_t session = 0;       // kept current too: the session's leader
    int32_t tty = 0;           // kept current too: the controlling terminal's device number; 0 for none
    uint32_t uid = 0;          // effective user id (the owner of the /proc/<pid> folder)
    uint64_t startTicks = 0;   // start time in clock ticks after boot; with the pid, the key of a process
    std::optional<Date> started;
    std::string comm;          // the kernel's command name (at most 15 bytes)
    std::string name;          // the executable's file name, else `comm`; a Windows program's own under Wine
    std::string path;          // executable path without " (deleted)"; "" when it cannot be read
                               // (another user's process), or argv[0] when that is absolute
    std::vector<std::string> args;  // argument vector, read when first asked for (ProcessSampler::argumentsOf);
                                    // empty until then and when unreadable
    std::string cgroup;        // the "0::" path (cgroup v2), else the "name=systemd:" path (hybrid); "" when none
    std::optional<std::string> appPath;  // what the app resolver gave (a desktop entry path)
    // Only what measuring the process gave: `name` is `comm`, `path` is empty, `cgroup` is the one
    // it was forked into (its nearest fully known ancestor's), and no app is resolved.
    bool provisional = false;
};

// The cgroup path of a process from the text of /proc/<pid>/cgroup: the "0::" line (cgroup v2); when
// that is missing or just "/", the "name=systemd:" line (hybrid v1 hierarchy); "" when neither.
std::string cgroupPath(std::string_view cgroupFile);

}  // namespace vt

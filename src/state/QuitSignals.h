#pragma once
// Sends the signals of a confirmed quit, each only to the process it names. The pid is pinned with a
// pidfd first, then the process behind it is checked: its start must be the one named, its effective
// user ours, and it must not be this program. A pid that has been reused since the sample is left
// alone. Without pidfds (kernels before 5.3) the same checks run before a plain kill().
#include <cstdint>
#include <string>

#include "state/Quitting.h"

namespace vt {

enum class SignalOutcome {
    sent,
    gone,      // no such process any more
    reused,    // the pid names a process with another start
    foreign,   // the process runs under another user
    refused,   // this program's own process, init, or no usable pid or start
    failed,    // the kernel refused the signal
};

// `uid` and `ownPid` are the caller's (getuid(), getpid()); `proc` is where /proc is mounted.
SignalOutcome sendSignal(const ProcessSignal& s, uint32_t uid, int32_t ownPid, const std::string& proc = "/proc");

}  // namespace vt

#pragma once
// The mark a desktop session hands every program it starts, in the environment the program is started
// with: its login's session id (XDG_SESSION_ID), or where the session has none its session bus address.
// Where this program was started by a desktop it carries the mark too, so a process started with the same
// mark was started in the desktop that started this program. sudo, su -, pkexec and the init scripts'
// `service` start their commands with a fresh environment: a daemon restarted through them carries no mark.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Clock.h"
#include "records/ProcessSample.h"

namespace vt {

class ProcessInfoSource;

class SessionMarks {
public:
    // `own` is this program's process, whose mark the others' are held against.
    explicit SessionMarks(int32_t own) : own_(own) {}

    // Whether `p` was started with this program's mark; false where this program has none or `p`'s
    // environment cannot be read (another user's). Each process's environment is read once, when first
    // asked of (a process's starting environment never changes).
    bool carries(const ProcessSample& p, const ProcessInfoSource& info);

    // Forgets the answers of processes no longer listed, once they outnumber the listed ones.
    void forgetGone(const std::vector<ProcessSample>& processes);

private:
    struct Answer {
        uint64_t startTicks = 0;
        std::optional<Date> started;
        bool carries = false;
    };

    int32_t own_;
    bool ownRead_ = false;
    const char* name_ = nullptr;  // the variable that holds this program's mark; null for none
    std::string value_;
    std::unordered_map<int32_t, Answer> answers_;
};

}  // namespace vt

#include "sampler/SessionMarks.h"

#include <unordered_set>

#include "sampler/ProcessInfoSource.h"

namespace vt {

bool SessionMarks::carries(const ProcessSample& p, const ProcessInfoSource& info) {
    if (!ownRead_) {
        ownRead_ = true;
        // The session id first: it names one login, where a bus may be shared by all of an account's.
        for (const char* name : {"XDG_SESSION_ID", "DBUS_SESSION_BUS_ADDRESS"}) {
            std::optional<std::string> value = info.environment(own_, name);
            if (value && !value->empty()) {
                name_ = name;
                value_ = std::move(*value);
                break;
            }
        }
    }
    if (!name_) return false;
    auto [it, fresh] = answers_.try_emplace(p.pid);
    Answer& a = it->second;
    // A pid names one process only with its start.
    if (!fresh && a.startTicks == p.startTicks && a.started == p.started) return a.carries;
    bool carries = info.environment(p.pid, name_) == value_;
    // A process inside exec shows its new program before its arguments and environment, which read empty
    // until the kernel sets both at once. Without arguments it is asked again next time; with them, its
    // environment may have been read just before they came, and is read again now that it is whole.
    if (!carries) {
        if (info.arguments(p.pid).empty()) {
            answers_.erase(it);
            return false;
        }
        carries = info.environment(p.pid, name_) == value_;
    }
    a = Answer{p.startTicks, p.started, carries};
    return carries;
}

void SessionMarks::forgetGone(const std::vector<ProcessSample>& processes) {
    if (answers_.size() <= processes.size() + 64) return;
    std::unordered_set<int32_t> live;
    live.reserve(processes.size());
    for (const ProcessSample& p : processes) live.insert(p.pid);
    std::erase_if(answers_, [&](const auto& kv) { return !live.contains(kv.first); });
}

}  // namespace vt

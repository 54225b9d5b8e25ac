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
    const ProcessInfoSource::StartingVariable mark = info.startingVariable(p.pid, name_);
    if (!mark.known) {  // caught inside exec: asked again next time
        answers_.erase(it);
        return false;
    }
    const bool carries = mark.value == value_;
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

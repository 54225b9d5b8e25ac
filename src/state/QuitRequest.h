#pragma once
// A quit that waits for the person's answer in the window's confirmation: an app to quit, or a
// coding-agent session to end. Made fresh (a new id) for every ask.
#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include "alerts/Uuid.h"
#include "records/AgentSession.h"
#include "records/AppUsage.h"

namespace vt {

struct QuitRequest {
    using Target = std::variant<AppUsage, AgentSession>;

    Uuid id = Uuid::random();  // also its identity
    Target target;
    // The start (clock ticks after boot) of each process the person was shown, by pid, taken from the
    // sample when the request was made. A pid whose process has since ended and been reused by another
    // start is never signalled, nor is any process but these and those they have started since.
    std::map<int32_t, uint64_t> starts;
    // The latest start of any process in that sample (0 when not known). A process the request did not
    // capture and that started no later was there to be shown and was not: it is never one started since.
    uint64_t newestStart = 0;

    explicit QuitRequest(Target t) : target(std::move(t)) {}

    const AppUsage* app() const { return std::get_if<AppUsage>(&target); }
    const AgentSession* agent() const { return std::get_if<AgentSession>(&target); }
    // "Quit <app>?" or "End this <tool> session?"
    std::string title() const;

    bool operator==(const QuitRequest&) const = default;
};

}  // namespace vt

/*
 * Converts state kinds to names and back, the reverse search reusing the forward switch so both
 * agree.
 */
#include "records/StatusLineState.h"

namespace vt::StatusLineBridge {

std::string_view toString(State::Kind kind) {
    switch (kind) {
        case State::Kind::otherCommand: return "otherCommand";
        case State::Kind::notConnected: return "notConnected";
        case State::Kind::connected: return "connected";
    }
    return "notConnected";
}

std::optional<State::Kind> stateKindFromString(std::string_view raw) {
    // A new kind must be listed here too; matching is exact, so "Connected" gives nullopt.
    for (auto k : {State::Kind::otherCommand, State::Kind::notConnected, State::Kind::connected})
        if (toString(k) == raw) return k;
    return std::nullopt;
}

}  // namespace vt::StatusLineBridge

#pragma once
// Whether Vantory is Claude Code's status line, as Claude Code's settings say. Read by
// StatusLineBridge::state() and carried in every AgentsSnapshot.
#include <optional>
#include <string>
#include <string_view>

namespace vt::StatusLineBridge {

struct State {
    enum class Kind { otherCommand, notConnected, connected };

    Kind kind = Kind::notConnected;
    std::string command;  // the command found; only for otherCommand

    static State otherCommand(std::string command) { return {Kind::otherCommand, std::move(command)}; }
    static State notConnected() { return {Kind::notConnected, {}}; }
    static State connected() { return {Kind::connected, {}}; }

    bool operator==(const State&) const = default;
};

std::string_view toString(State::Kind kind);  // "otherCommand", "notConnected", "connected"
std::optional<State::Kind> stateKindFromString(std::string_view raw);

}  // namespace vt::StatusLineBridge

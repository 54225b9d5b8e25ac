#pragma once
// How a copy of the application that the --mcp mode started for an agent tells it how its start went, so
// that the agent hears at once why nothing will answer instead of after the connect attempts run out. The
// mode hands the copy one end of a socket pair and names its descriptor in an environment variable; the
// copy writes one line there and closes it: `ready` once it serves (or would, were agent access on),
// `running` when another copy runs in its place, or else the sentence that tells the agent why it cannot
// start. A copy that ends without a line failed too, before it could say why.
#include <string>
#include <string_view>

namespace vt::launchReport {

inline constexpr std::string_view variable = "VANTORY_LAUNCH_REPORT";
inline constexpr std::string_view ready = "ready";
inline constexpr std::string_view running = "running";
// What the agent is told when the copy ended without a word.
inline constexpr std::string_view ended = "Vantory could not be started: it ended while starting.";
// The sentence that tells the agent why the copy cannot start: `why` is a clause ("there is no display
// to show it on"), a full stop at its end not doubled.
std::string failed(std::string_view why);

// The channel this process was started with: the descriptor the variable names (made close-on-exec, so
// nothing this process starts holds it) when it is a socket, else -1. Takes the variable out of the
// environment; call once at launch, before any other thread runs.
int take();
// Writes `line` and closes the channel; nothing when `channel` is -1. Never raises SIGPIPE.
void tell(int& channel, std::string_view line);

}  // namespace vt::launchReport

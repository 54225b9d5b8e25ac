#pragma once
// Starting the application from the --mcp mode when nothing answers on the control socket. The
// application must outlive the agent that caused its start, so it is started as a daemon would be: in a
// session of its own, not our child, with standard input and output on /dev/null (our standard output is
// the agent's protocol stream), hidden, and without the test and screenshot hooks of the agent's
// environment (an agent's environment must never make the application quit apps without asking or
// write pictures over the person's files). An agent may start the mode with a reduced environment (no
// display, no session bus, not even a home folder); what it lacks is taken from the person's graphical
// session, as their service manager holds it. The started copy reports how its start went on a channel
// of its own (control/LaunchReport.h).
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace vt::MCP {

// `environment` ("NAME=value" entries) without the application's test and screenshot variables and our
// own marks, with the entries of `session` whose names it lacks, and with the mark of a hidden launch.
std::vector<std::string> launchEnvironment(const std::vector<std::string>& environment,
                                           const std::vector<std::string>& session = {});

// The environment of the person's graphical session, as far as it could be read.
struct SessionEnvironment {
    std::vector<std::string> entries;
    // The service manager did not answer in time: whether the session has a display is not known.
    bool late = false;
};
// What the person's service manager holds (`systemctl --user show-environment`, reached through the
// user's private runtime folder, within `deadline`: a loaded desktop's manager can take seconds), and the
// runtime folder with the session bus in it, which a session always has. Empty without a private runtime
// folder.
SessionEnvironment sessionEnvironment(std::chrono::milliseconds deadline);
// What the agent is told when the session's manager did not answer within `deadline` and nothing else
// names a display: not that there is none.
std::string lateSessionText(std::chrono::milliseconds deadline);
// The entries that `systemctl show-environment` printed, one per line; a value it quoted ($'…') is
// unquoted. Lines that are no entry are left out.
std::vector<std::string> shownEnvironment(std::string_view text);
// Starts `executable` with `environment`, detached by a double fork; waits only for the intermediate
// child, which exits at once. The started copy gets one end of a socket pair for its report; the other
// end is returned (close-on-exec, the caller's to close), or -1 when nothing could be started. An exec
// that fails is reported on the channel.
int launchApplication(const std::string& executable, const std::vector<std::string>& environment);

}  // namespace vt::MCP

#pragma once
// Starting the application from the --mcp mode when nothing answers on the control socket. The
// application must outlive the agent that caused its start, so it is started as a daemon would be: in a
// session of its own, not our child, with standard input and output on /dev/null (our standard output is
// the agent's protocol stream), hidden, and without the test and screenshot hooks of the agent's
// environment (an agent's environment must never make the application quit apps without asking or
// write pictures over the person's files).
#include <string>
#include <vector>

namespace vt::MCP {

// `environment` ("NAME=value" entries) without the application's test and screenshot variables, and
// with the mark of a hidden launch.
std::vector<std::string> launchEnvironment(const std::vector<std::string>& environment);
// Our environment, made over as above.
std::vector<std::string> launchEnvironment();
// Starts `executable` with `environment`, detached by a double fork; waits only for the
// intermediate child, which exits at once. False when it could not be started; a failing exec of the
// application itself is not seen here (the connect attempts that follow find nothing).
bool launchApplication(const std::string& executable, const std::vector<std::string>& environment = launchEnvironment());

}  // namespace vt::MCP

#pragma once
// Runs an outside program by absolute path with an argument vector (never through a shell), feeds it
// standard input, collects its output, and kills and reaps it when the deadline passes. The program runs
// in a process group of its own, and whatever of that group still holds its output when the run ends
// (at the deadline, or shortly after the program itself exited) is killed with it.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vt {

struct ToolOptions {
    std::string input;                                  // written to the tool's standard input, then closed
    std::chrono::milliseconds deadline{2000};           // from the start to the tool's exit
    // Once the tool itself has exited, how long a child it left behind may keep its output open.
    std::chrono::milliseconds afterExit{200};
    size_t outputLimit = 4 << 20;                       // bytes kept of each stream; the rest is drained
    std::optional<std::vector<std::string>> environment;  // "NAME=value" entries; inherited when absent
    std::string workingFolder;                          // inherited when empty
};

struct ToolResult {
    int exitStatus = -1;    // exit code, or 128 + signal number when the tool was killed by a signal
    bool timedOut = false;  // the deadline passed and the tool (or what it left holding its output) was killed
    std::string out;
    std::string err;
};

// `args` are the arguments after the program name (argv[0] is `path`). Absent when the tool could not
// be started (the path is not absolute, or it cannot be executed).
std::optional<ToolResult> runTool(const std::string& path, const std::vector<std::string>& args,
                                  const ToolOptions& options = {});

}  // namespace vt

#pragma once
// Finds the running coding agents (Claude Code, Codex) in a tick's processes: the topmost agent process of
// each, its whole process tree, and one session record per tree.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "records/AgentSession.h"
#include "records/ProcessSample.h"
#include "sampler/ProcessInfoSource.h"

namespace vt {

class AgentTracker {
public:
    struct Result {
        std::vector<AgentSession> sessions;                  // oldest first
        // Codex's background servers (run CodexRun::server) with what each runs, oldest first: no
        // sessions of their own, wherever they run (below the interface that started them, or adopted
        // once it has gone).
        std::vector<AgentSession> servers;
        std::unordered_map<int32_t, std::string> members;    // every process of every tree → its tool
    };

    // `uid`: the user whose agents count (the current user by default).
    explicit AgentTracker(const Clock& clock = Clock::system(), std::optional<uint32_t> uid = std::nullopt);

    // "Claude Code", "Codex" or absent; remembered per pid and start time.
    std::optional<std::string> tool(const ProcessSample& p, const ProcessInfoSource& info);
    // The same decision for a program known by its name and executable path; `arguments` is asked only
    // when the names leave it open (a script runtime, a Codex executable). `noArguments`: it was asked
    // and gave nothing.
    static std::optional<std::string> toolOf(std::string_view name, std::string_view path,
                                             const std::function<std::vector<std::string>()>& arguments,
                                             bool& noArguments);
    Result sessions(const std::vector<ProcessSample>& processes, const ProcessInfoSource& info);
    // What a Codex command line (`arguments`, the program first; a runtime's with its script) runs, and
    // what an interface's opens.
    struct CodexCommand {
        CodexRun run = CodexRun::untold;
        CodexLaunch launch;
    };
    static CodexCommand codexCommand(const std::vector<std::string>& arguments);
    static CodexRun codexRun(const std::vector<std::string>& arguments);
    // The name of the terminal a process's controlling terminal device number (as /proc gives it) is:
    // "pts/3", "tty2", "ttyS0"; absent for none or another kind of device.
    static std::optional<std::string> terminalName(int32_t tty);
    // `folder` (as given to `-C`) taken from `from`, with its links resolved where it exists.
    static std::string folderFrom(const std::string& from, const std::string& folder);

private:
    // What a process is to the tracker: no agent, one of the two tools, Codex's background server, or
    // one of Codex's tools that manage or reach the server. Neither of the last two is a session of its
    // own nor, below a Codex, that session's work; what runs below a server is the work of the
    // conversations it runs.
    // `codexUntold`: a Codex program read before its arguments showed, which alone tell an interface
    // from the server and its tools.
    enum class Kind : uint8_t { none, claudeCode, codex, codexServer, codexHelper, codexUntold };
    static Kind kindOf(std::string_view name, std::string_view path,
                       const std::function<std::vector<std::string>()>& arguments, bool& noArguments);
    // A Codex program's kind by its own arguments (from `from` on).
    static Kind codexKind(const std::vector<std::string>& args, size_t from);
    Kind kind(const ProcessSample& p, const ProcessInfoSource& info);
    static std::optional<std::string> toolName(Kind k);

    const Clock& clock_;
    uint32_t uid_;
    std::unordered_map<int32_t, Date> busyAt_;
    // The last decision per pid, with what it was made for: a process seen between fork and exec is
    // still a copy of its parent, so the program (a hash of its name and path, kept for every process of
    // the machine) counts besides the start. An entry is kept for every process of the machine, so it
    // stays small.
    struct Decision {
        std::optional<Date> started;
        uint64_t program = 0;
        Kind kind = Kind::none;
        CodexCommand codex;  // a Codex process's
    };
    static uint64_t programHash(const ProcessSample& p);
    std::unordered_map<int32_t, Decision> argsCache_;
    // What a server's child says of itself (the conversation it was started for, or its folder and command
    // line where it names none), read once per process and program, as the decisions are.
    struct WorkFacts {
        std::optional<Date> started;
        uint64_t program = 0;
        std::optional<std::string> conversation;
        std::optional<std::string> folder;
        std::string command;
    };
    const WorkFacts& workFacts(const ProcessSample& p, const ProcessInfoSource& info);
    std::unordered_map<int32_t, WorkFacts> workCache_;
};

}  // namespace vt

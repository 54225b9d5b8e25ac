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
    // What a Codex command line (`arguments`, the program first; a runtime's with its script) runs.
    static CodexRun codexRun(const std::vector<std::string>& arguments);

private:
    // What a process is to the tracker: no agent, one of the two tools, or Codex's background server,
    // which is no session of its own and, below a Codex, none of that session's work.
    enum class Kind : uint8_t { none, claudeCode, codex, codexServer };
    static Kind kindOf(std::string_view name, std::string_view path,
                       const std::function<std::vector<std::string>()>& arguments, bool& noArguments);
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
        CodexRun run = CodexRun::untold;  // a Codex process's
    };
    static uint64_t programHash(const ProcessSample& p);
    std::unordered_map<int32_t, Decision> argsCache_;
};

}  // namespace vt

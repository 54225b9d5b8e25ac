#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Clock.h"

namespace vt {

// What kind of Codex run a process tree is, as its command line says: `codex exec` does one task and
// ends; Codex's own interface (`codex`, `codex resume`) waits for the person's prompts. Untold for
// another subcommand, for a command line that says neither, and for other tools. `server`: Codex's
// background server (`codex app-server`), no run of its own: it runs the conversations of the
// interfaces that connect to it, holding each one's rollout and starting its commands and MCP servers.
enum class CodexRun : uint8_t { untold, exec, interactive, server };

// One process a Codex server started for a conversation (a command the model asked for, one of the
// conversation's MCP servers), with everything below it.
struct CodexWork {
    int32_t pid = 0;
    // The conversation it was started for, where its environment names it (Codex names it to the
    // commands it runs, not to the MCP servers it starts).
    std::optional<std::string> conversation;
    std::optional<std::string> folder;
    std::optional<Date> started;
    std::string command;  // its argument vector, each argument ended by a NUL
    int processCount = 1;
    double cpu = 0;       // sum, percent of one core
    uint64_t memory = 0;  // sum, bytes
    bool operator==(const CodexWork&) const = default;
};

// One running coding-agent process tree, identified by its topmost agent process.
struct AgentSession {
    int32_t pid = 0;
    std::string tool;  // "Claude Code" or "Codex"
    std::optional<std::string> folder;
    std::optional<Date> started;
    int processCount = 1;
    double cpu = 0;       // sum, percent of one core
    uint64_t memory = 0;  // sum, bytes
    bool working = false; // busy at a sample less than 8 s ago
    std::optional<Date> idleSince;
    // The processes counted above, the topmost first.
    std::vector<int32_t> pids;
    // Processes below the topmost one that are not the session's work (a Codex's own app-server): each
    // and everything below it are left out of the figures above and out of ending the session.
    std::vector<int32_t> apart;
    CodexRun run = CodexRun::untold;  // a Codex tree's, by its topmost process's command line
    // A Codex server's (run `server`): what it runs for its conversations, one entry per child. The
    // figures above are then the server's own.
    std::vector<CodexWork> work;
    // Processes outside the tree that are the session's work too (what a Codex server runs for the
    // session's conversation, or the server itself where it serves nothing else): each, with everything
    // below it, ends with the session.
    std::vector<int32_t> outside;
    // The session's conversation is run by a Codex server that serves others too: ending the session
    // leaves that server (and what it runs for the others) running.
    bool serverStays = false;

    int32_t id() const { return pid; }
    // Whether `p` is the topmost process or one of those counted.
    bool holds(int32_t p) const;
    // The folder with the home folder shown as "~" (only on a path boundary: /home/bobby is not ~by).
    std::string shortFolder() const;
    bool operator==(const AgentSession&) const = default;
};

// The session whose topmost process is `pid`, else the first that counts `pid` among its processes (an
// agent started through a launcher of its own runs below the session's topmost process); null for none.
const AgentSession* sessionHolding(const std::vector<AgentSession>& sessions, int32_t pid);

// `folder` with `home` replaced by "~" when it is the home folder or lies inside it.
std::string shortFolder(const std::string& folder, const std::string& home);

}  // namespace vt

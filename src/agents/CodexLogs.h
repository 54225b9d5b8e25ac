#pragma once
// What Codex's own log (logs_<n>.sqlite in its home) tells of which interface shows which conversation.
// Codex's background server logs each request it is sent with the connection it came on (numbered in
// the order they were made) and, while it starts, resumes or forks a conversation for a request, that
// conversation's id; each interface logs under its own pid that it has connected. So the connection an
// interface made is one opened between its start and its word that it had connected, and the
// conversation it shows is the one its connection started, resumed or forked last. The log is read as
// Codex writes it, a little at a time from where the last read stopped, and only what says that is kept.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Clock.h"

struct sqlite3;

namespace vt {

class CodexLogs {
public:
    // `root`: Codex's folder.
    explicit CodexLogs(std::string root);
    ~CodexLogs();
    CodexLogs(const CodexLogs&) = delete;
    CodexLogs& operator=(const CodexLogs&) = delete;
    CodexLogs(CodexLogs&&) noexcept;
    CodexLogs& operator=(CodexLogs&&) noexcept;

    // Reads what was logged since the last read, from `since` on the first time (and when Codex has begun
    // a new log). It stops at a deadline and goes on from there the next time.
    void read(Date since);

    // A request that started, resumed or forked a conversation, and the conversation once the log names it.
    struct Attach {
        std::string request;
        Date at;
        std::optional<std::string> conversation;
    };
    struct Connection {
        std::optional<Date> opened;   // its first request, `initialize` (Codex's protocol opens with it)
        std::optional<Attach> last;   // the latest of its requests that start, resume or fork one
    };
    // The connections of the server process `pid` that started at `started`, by number; null where the
    // log does not reach back to its start (or Codex has let go of the rows of its first connection).
    const std::map<int64_t, Connection>* connections(int32_t pid, Date started) const;
    // When the interface process `pid` that started at `started` logged that it had connected to a
    // server; absent where it has not (or that row is gone).
    std::optional<Date> connected(int32_t pid, Date started) const;
    // Forgets what the processes that have ended logged.
    void forgetEnded();

    // One row of the log, as it is folded (for tests).
    struct Row {
        Date at;
        std::string_view process;  // "pid:<pid>:<uuid>"
        std::optional<std::string_view> thread;
        std::string_view body;
    };
    void fold(const Row& row);
    // The time from which the log is known: what was read before it was let go.
    void setKnownFrom(Date from) { knownFrom_ = from; }

private:
    struct Process {
        int32_t pid = 0;
        Date first;
        std::optional<Date> connected;
        bool sawFirstConnection = false;  // its connection 0 opening: the log reaches back to its start
        std::map<int64_t, Connection> connections;
    };
    const Process* process(int32_t pid, Date started) const;
    bool open();
    void close();

    std::string root_;
    std::string path_;
    std::pair<dev_t, ino_t> file_{0, 0};
    sqlite3* db_ = nullptr;
    int64_t lastId_ = -1;  // the newest row read; -1 before the first read
    std::optional<Date> knownFrom_;
    std::map<std::string, Process, std::less<>> processes_;  // by the log's process key
};

}  // namespace vt

#include "agents/CodexServers.h"

#include <algorithm>
#include <charconv>

#include "agents/Pairings.h"

namespace vt {
namespace {

// A process's start is read down to the clock tick, never late: one that started right after a
// conversation was made may read as started a little before it.
constexpr auto kEarlyStart = std::chrono::milliseconds(50);
// An interface's processes that may log under their own pid: the launcher and Codex's program below it.
constexpr size_t kInterfaceProcesses = 3;
// How soon after a process starts it has logged its first rows.
constexpr auto kFirstRows = std::chrono::seconds(5);
// By then a process has written the rows it stamped.
constexpr auto kRowsWritten = std::chrono::seconds(10);

struct Conversation {
    std::string id;
    std::optional<Date> made;
    std::optional<std::string> folder;  // known once its rollout is
    const std::string* rollout = nullptr;
    const AgentSession* client = nullptr;  // the interface whose conversation it is
    std::vector<const AgentSession*> also;   // further interfaces that show it too
    std::vector<const AgentSession*> maybe;
    std::vector<const CodexWork*> work;
};

// The id a lock or rollout file is named by: the UUID its name ends in before `suffix`.
std::string idIn(std::string_view path, std::string_view suffix) {
    std::string_view name = path.substr(path.rfind('/') + 1);
    if (name.ends_with(suffix)) name.remove_suffix(suffix.size());
    return std::string(name.size() > 36 ? name.substr(name.size() - 36) : name);
}

// What Codex's log says a client shows.
struct Word {
    enum class Kind : uint8_t {
        unknown,  // the log does not tell: it may show any of the server's conversations
        shows,    // `conversations` holds the one its connection started, resumed or forked last
        none,     // its connection has asked for none yet (it opened on Codex's picker)
        either,   // its connection is one of a few, which the log cannot tell apart: one of `conversations`
    };
    Kind kind = Kind::unknown;
    std::vector<std::string_view> conversations;
};

// The conversation Codex's log says each client shows, where it tells: the connection the client made is
// one that opened between the client's start and its word that it had connected, and that asked for more
// than its opening (each interface makes one such, beside probes that only open), in every way of giving
// each client one of its own. The log tells only of a client whose start it had read from (rows Codex let
// go of before they were read tell nothing), and only once it had read the server's rows up to the
// client's word (each process writes its rows a little after it stamped them).
std::vector<Word> loggedShowing(const AgentSession& server, const std::vector<const AgentSession*>& clients,
                                CodexLogs* logs) {
    std::vector<Word> out(clients.size());
    const std::optional<CodexLogs::Server> srv =
        logs && server.started ? logs->server(server.pid, *server.started) : std::nullopt;
    if (!srv) return out;
    std::vector<int64_t> numbers;
    std::vector<const CodexLogs::Connection*> opened;
    for (const auto& [number, c] : *srv->connections)
        if (c.opened && c.worked) {
            numbers.push_back(number);
            opened.push_back(&c);
        }
    std::vector<std::vector<int>> allowed(clients.size());
    std::vector<bool> told(clients.size(), false);
    std::vector<std::optional<int>> made(clients.size());  // told before: its connection
    std::vector<int32_t> wordOf(clients.size(), 0);  // the process of the client that logged its word
    // Known from its start where its first rows are still its oldest: the interface that starts a server
    // starts before it.
    const bool sinceItsStart = srv->knownFrom <= *server.started + kFirstRows;
    for (size_t i = 0; i < clients.size(); ++i) {
        const AgentSession& client = *clients[i];
        if (!client.started) continue;
        std::optional<Date> connected;
        const std::vector<int32_t> own = client.pids.empty() ? std::vector<int32_t>{client.pid} : client.pids;
        for (size_t k = 0; k < own.size() && k < kInterfaceProcesses && !connected; ++k)
            if ((connected = logs->connected(own[k], *client.started))) wordOf[i] = own[k];
        if (!connected) continue;
        // Told before, once and for all: a connection is its maker's for its life.
        if (const std::optional<int64_t> number = logs->connectionOf(wordOf[i], *client.started, server.pid)) {
            const auto at = std::find(numbers.begin(), numbers.end(), *number);
            if (at != numbers.end()) made[i] = static_cast<int>(at - numbers.begin());
            continue;  // else let go of, with what it told
        }
        if (!sinceItsStart && *client.started < srv->knownFrom) continue;
        const bool settled = srv->latest > *connected || (logs->readAt() && *logs->readAt() >= *connected + kRowsWritten);
        if (!settled) continue;
        told[i] = true;
        for (size_t n = 0; n < opened.size(); ++n)
            if (*opened[n]->opened >= *client.started - kEarlyStart && *opened[n]->opened <= *connected)
                allowed[i].push_back(static_cast<int>(n));
    }
    // What a connection says its client shows: absent where it asked for one the log has not named yet,
    // or where Codex let rows go unread since.
    auto showing = [&](int n) -> std::optional<Word> {
        const CodexLogs::Connection& c = *opened[static_cast<size_t>(n)];
        if (c.lastUnsure) return std::nullopt;
        if (!c.last) return Word{Word::Kind::none, {}};
        if (!c.last->conversation) return std::nullopt;
        return Word{Word::Kind::shows, {*c.last->conversation}};
    };
    // A connection told before is no other client's.
    for (size_t i = 0; i < clients.size(); ++i)
        std::erase_if(allowed[i], [&](int n) { return std::find(made.begin(), made.end(), n) != made.end(); });
    const Pairings linked = pairings(allowed, static_cast<int>(opened.size()));
    for (size_t i = 0; i < clients.size(); ++i) {
        if (made[i]) {
            out[i] = showing(*made[i]).value_or(Word{});
            continue;
        }
        if (!told[i] || allowed[i].empty()) continue;
        if (linked.sure[i]) {
            logs->tell(wordOf[i], *clients[i]->started, server.pid, numbers[static_cast<size_t>(*linked.sure[i])]);
            out[i] = showing(*linked.sure[i]).value_or(Word{});
            continue;
        }
        // One of a few connections: one of what they show.
        Word either{Word::Kind::either, {}};
        for (size_t n = 0; n < linked.holders.size(); ++n) {
            if (std::find(linked.holders[n].begin(), linked.holders[n].end(), static_cast<int>(i)) ==
                linked.holders[n].end())
                continue;
            const std::optional<Word> w = showing(static_cast<int>(n));
            if (!w) {
                either.kind = Word::Kind::unknown;
                break;
            }
            if (w->kind == Word::Kind::shows) either.conversations.push_back(w->conversations.front());
        }
        if (either.kind == Word::Kind::unknown) either.conversations.clear();
        out[i] = std::move(either);
    }
    return out;
}

}  // namespace

std::optional<Date> madeAt(std::string_view id) {
    if (id.size() != 36 || id[8] != '-' || id[13] != '-' || id[14] != '7' || id[18] != '-' || id[23] != '-')
        return std::nullopt;
    const std::string hex = std::string(id.substr(0, 8)) + std::string(id.substr(9, 4));
    uint64_t ms = 0;
    auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), ms, 16);
    if (ec != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::milliseconds(ms)));
}

CodexJoin serverRunners(const AgentSession& server, const Holdings& held, const std::vector<const AgentSession*>& clients,
                        std::map<std::string, CodexRollout>& rollouts, const RolloutFiles& files, CodexLogs* logs) {
    std::map<std::string, Conversation> conversations;  // by id
    auto conversation = [&](const std::string& id) -> Conversation& {
        auto [it, made] = conversations.try_emplace(id);
        if (made) {
            it->second.id = id;
            it->second.made = madeAt(id);
        }
        return it->second;
    };
    for (const HeldFile& f : held.files) {
        if (f.path.ends_with(".lock")) {
            conversation(idIn(f.path, ".lock"));
            continue;
        }
        auto file = files.find({f.device, f.inode});
        if (file == files.end()) continue;
        CodexRollout& r = rollouts.at(*file->second);
        r.seenHeld = true;
        Conversation& c = conversation(madeAt(r.id) ? r.id : idIn(*file->second, ".jsonl"));
        c.rollout = file->second;
        c.folder = r.cwd;
        if (!c.made) c.made = r.started;
    }

    // Which each client shows: only Codex's own word ties a client to a conversation. An interface lets
    // the person move to another conversation at any time (`/resume`, `/new`, its picker), so neither its
    // command line nor the times tell which one it shows, and the list of conversations held may lack the
    // one it shows: one left over cannot be taken for it. Codex lets two interfaces show one conversation.
    // A conversation that no client's word names may be shown by each client the log tells nothing of,
    // and by each whose word leaves it among a few.
    const std::vector<Word> words = loggedShowing(server, clients, logs);
    for (size_t i = 0; i < clients.size(); ++i) {
        const Word& w = words[i];
        if (w.kind != Word::Kind::shows) continue;
        if (auto it = conversations.find(std::string(w.conversations.front())); it != conversations.end()) {
            if (!it->second.client) it->second.client = clients[i];
            else it->second.also.push_back(clients[i]);
        }
    }
    for (auto& [id, c] : conversations) {
        if (c.client) continue;
        for (size_t i = 0; i < clients.size(); ++i) {
            const Word& w = words[i];
            const bool among = std::find(w.conversations.begin(), w.conversations.end(), id) != w.conversations.end();
            if (w.kind == Word::Kind::unknown || (w.kind == Word::Kind::either && among)) c.maybe.push_back(clients[i]);
        }
    }

    // What it runs for each: a command by the id in its environment. What names none (an MCP server) is
    // the conversation's only where the server holds that one alone and serves no other client: the times
    // do not tell it, since Codex starts a conversation's MCP servers when it loads it (made, resumed or
    // forked, and another may have been made in the same seconds) and shares some among all it runs.
    auto otherClients = [&](const Conversation& c) {
        return std::any_of(clients.begin(), clients.end(), [&](const AgentSession* client) {
            return client != c.client && std::find(c.also.begin(), c.also.end(), client) == c.also.end();
        });
    };
    const bool oneOnly = conversations.size() == 1 && !otherClients(conversations.begin()->second);
    int nobodys = 0;
    for (const CodexWork& w : server.work) {
        Conversation* to = nullptr;
        if (w.conversation) {
            if (auto it = conversations.find(*w.conversation); it != conversations.end()) to = &it->second;
        } else if (oneOnly) {
            to = &conversations.begin()->second;
        }
        if (to) to->work.push_back(&w);
        else ++nobodys;
    }

    CodexJoin out;
    for (auto& [id, c] : conversations) {
        const bool alone = conversations.size() == 1 && nobodys == 0 && !otherClients(c);
        CodexRunner runner{c.client, c.also, c.maybe, &server, c.work, alone};
        if (c.rollout) out.rollouts[*c.rollout] = std::move(runner);
        else out.unwritten.push_back({c.id, c.made, std::move(runner)});
    }
    return out;
}

}  // namespace vt

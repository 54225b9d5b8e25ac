#include "agents/CodexServers.h"

#include <algorithm>
#include <charconv>

#include "agents/Pairings.h"

namespace vt {
namespace {

// A process's start is read down to the clock tick, never late: one that started right after a
// conversation was made may read as started a little before it.
constexpr auto kEarlyStart = std::chrono::milliseconds(50);
// How soon after its conversation is made an MCP server of it has started.
constexpr auto kStartupWork = std::chrono::seconds(10);
// An interface's processes that may log under their own pid: the launcher and Codex's program below it.
constexpr size_t kInterfaceProcesses = 3;

struct Conversation {
    std::string id;
    std::optional<Date> made;
    std::optional<std::string> folder;  // known once its rollout is
    const std::string* rollout = nullptr;
    const AgentSession* client = nullptr;  // the interface whose conversation it is
    std::vector<const AgentSession*> maybe;
    std::vector<const CodexWork*> work;
};

// The id a lock or rollout file is named by: the UUID its name ends in before `suffix`.
std::string idIn(std::string_view path, std::string_view suffix) {
    std::string_view name = path.substr(path.rfind('/') + 1);
    if (name.ends_with(suffix)) name.remove_suffix(suffix.size());
    return std::string(name.size() > 36 ? name.substr(name.size() - 36) : name);
}

// Whether `client` may show `c` by its command line and the times alone.
bool mayShow(const AgentSession& client, const Conversation& c) {
    const CodexLaunch launch = client.launch.value_or(CodexLaunch{});
    if (launch.opens == CodexLaunch::Opens::resumesId && launch.conversation == c.id) return true;
    if (c.folder && client.folder && *c.folder != *client.folder) return false;
    if (!c.made || !client.started) return true;  // nothing tells
    if (*c.made >= *client.started - kEarlyStart) return true;  // made since it started
    return launch.opens == CodexLaunch::Opens::resumesEarlier;
}

// The conversation Codex's log says each client shows, where it tells: the connection the client made
// is one that asked for a conversation, opened between the client's start and its word that it had
// connected, and no other client's in any way of pairing them.
std::vector<const std::string*> loggedShowing(const AgentSession& server, const std::vector<const AgentSession*>& clients,
                                              const CodexLogs& logs) {
    std::vector<const std::string*> out(clients.size(), nullptr);
    const auto* connections = server.started ? logs.connections(server.pid, *server.started) : nullptr;
    if (!connections) return out;
    std::vector<const CodexLogs::Connection*> asked;
    for (const auto& [number, c] : *connections)
        if (c.last && c.opened) asked.push_back(&c);
    std::vector<std::vector<int>> allowed(clients.size());
    for (size_t i = 0; i < clients.size(); ++i) {
        const AgentSession& client = *clients[i];
        if (!client.started) continue;
        std::optional<Date> connected;
        const std::vector<int32_t> own = client.pids.empty() ? std::vector<int32_t>{client.pid} : client.pids;
        for (size_t k = 0; k < own.size() && k < kInterfaceProcesses && !connected; ++k)
            connected = logs.connected(own[k], *client.started);
        if (!connected) continue;
        for (size_t n = 0; n < asked.size(); ++n)
            if (*asked[n]->opened >= *client.started - kEarlyStart && *asked[n]->opened <= *connected)
                allowed[i].push_back(static_cast<int>(n));
    }
    const Pairings linked = pairings(allowed, static_cast<int>(asked.size()));
    for (size_t i = 0; i < clients.size(); ++i) {
        if (!linked.sure[i]) continue;
        const CodexLogs::Attach& last = *asked[static_cast<size_t>(*linked.sure[i])]->last;
        if (last.conversation) out[i] = &*last.conversation;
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
                        std::map<std::string, CodexRollout>& rollouts, const RolloutFiles& files, const CodexLogs* logs) {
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

    // Which each client shows: what the log says, else what its command line and the times allow.
    std::vector<Conversation*> byIndex;
    std::map<std::string_view, int> indexOf;
    for (auto& [id, c] : conversations) {
        indexOf[id] = static_cast<int>(byIndex.size());
        byIndex.push_back(&c);
    }
    const std::vector<const std::string*> logged =
        logs ? loggedShowing(server, clients, *logs) : std::vector<const std::string*>(clients.size(), nullptr);
    // The log's word is exact, and Codex lets two interfaces show one conversation. The others are
    // judged together, each showing one no other shows, though one may show the conversation it
    // resumes by id with whoever shows it.
    std::vector<std::optional<int>> exact(clients.size());
    std::vector<bool> claimed(byIndex.size(), false);
    for (size_t i = 0; i < clients.size(); ++i)
        if (logged[i])
            if (auto it = indexOf.find(*logged[i]); it != indexOf.end()) {
                exact[i] = it->second;
                claimed[static_cast<size_t>(it->second)] = true;
            }
    std::vector<std::vector<int>> allowed(clients.size());
    for (size_t i = 0; i < clients.size(); ++i) {
        if (exact[i]) continue;
        const CodexLaunch launch = clients[i]->launch.value_or(CodexLaunch{});
        for (size_t n = 0; n < byIndex.size(); ++n)
            if (mayShow(*clients[i], *byIndex[n]) && (!claimed[n] || launch.conversation == byIndex[n]->id))
                allowed[i].push_back(static_cast<int>(n));
    }
    const Pairings shown = pairings(allowed, static_cast<int>(byIndex.size()));
    for (size_t n = 0; n < byIndex.size(); ++n) {
        Conversation& c = *byIndex[n];
        std::vector<const AgentSession*> sure, maybe;
        for (size_t i = 0; i < clients.size(); ++i)
            if (exact[i] == static_cast<int>(n) || shown.sure[i] == static_cast<int>(n)) sure.push_back(clients[i]);
        for (int i : shown.holders[n])
            if (shown.sure[static_cast<size_t>(i)] != static_cast<int>(n)) maybe.push_back(clients[static_cast<size_t>(i)]);
        // One interface surely shows it: its card is that interface's, whoever else may show it too.
        if (sure.size() == 1) c.client = sure.front();
        else maybe.insert(maybe.begin(), sure.begin(), sure.end());
        c.maybe = std::move(maybe);
    }

    // What it runs for each: a command by the id in its environment. An MCP server names none: it is the
    // conversation's of its folder made last before it started, unless another was made so close to that
    // one that its start cannot tell them apart; and only while each other conversation that it may have
    // started for, or made since it started, has one of its own of the same command line, for Codex
    // shares some among all it runs. With one conversation left, all of it is that one's.
    std::map<const CodexWork*, Conversation*> startedFor;
    std::map<const CodexWork*, std::vector<Conversation*>> mayBeFor;
    for (const CodexWork& w : server.work) {
        if (w.conversation || !w.started) continue;
        std::vector<Conversation*> before;  // made before it could have started, latest first
        for (auto& [id, c] : conversations)
            if (c.made && *c.made <= *w.started + kEarlyStart && *w.started - *c.made <= kStartupWork &&
                (!c.folder || !w.folder || *c.folder == *w.folder))
                before.push_back(&c);
        std::sort(before.begin(), before.end(),
                  [](const Conversation* x, const Conversation* y) { return *x->made > *y->made; });
        if (before.size() == 1 || (before.size() > 1 && *before[0]->made - *before[1]->made > kEarlyStart))
            startedFor[&w] = before.front();
        mayBeFor[&w] = std::move(before);
    }
    auto ownOf = [&](const Conversation& c, const std::string& command) {
        return std::any_of(startedFor.begin(), startedFor.end(),
                           [&](const auto& e) { return e.second == &c && e.first->command == command; });
    };
    int nobodys = 0;
    for (const CodexWork& w : server.work) {
        Conversation* to = nullptr;
        if (w.conversation) {
            if (auto it = conversations.find(*w.conversation); it != conversations.end()) to = &it->second;
        } else if (conversations.size() == 1) {
            to = &conversations.begin()->second;
        } else if (auto it = startedFor.find(&w); it != startedFor.end()) {
            const std::vector<Conversation*>& candidates = mayBeFor[&w];
            const bool shared = std::any_of(conversations.begin(), conversations.end(), [&](const auto& e) {
                const Conversation& c = e.second;
                const bool mayBe = std::find(candidates.begin(), candidates.end(), &c) != candidates.end();
                return &c != it->second && c.made && (mayBe || *c.made > *w.started) && !ownOf(c, w.command);
            });
            if (!shared) to = it->second;
        }
        if (to) to->work.push_back(&w);
        else ++nobodys;
    }

    CodexJoin out;
    for (auto& [id, c] : conversations) {
        const bool otherClients = std::any_of(clients.begin(), clients.end(),
                                              [&](const AgentSession* client) { return client != c.client; });
        const bool alone = conversations.size() == 1 && nobodys == 0 && !otherClients;
        CodexRunner runner{c.client, c.maybe, &server, c.work, alone};
        if (c.rollout) out.rollouts[*c.rollout] = std::move(runner);
        else out.unwritten.push_back({c.id, c.made, std::move(runner)});
    }
    return out;
}

}  // namespace vt

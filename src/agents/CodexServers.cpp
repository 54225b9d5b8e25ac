#include "agents/CodexServers.h"

#include <algorithm>
#include <charconv>

namespace vt {
namespace {

// A process's start is read down to the clock tick, never late: one that started right after a
// conversation was made may read as started a little before it.
constexpr auto kEarlyStart = std::chrono::milliseconds(50);
// How soon after its conversation is made an MCP server of it has started.
constexpr auto kStartupWork = std::chrono::seconds(10);

struct Conversation {
    std::optional<Date> made;
    std::optional<std::string> folder;  // known once its rollout is
    const std::string* rollout = nullptr;
    const AgentSession* client = nullptr;  // the interface whose conversation it is
    std::vector<const CodexWork*> work;
};

// The id a lock or rollout file is named by: the UUID its name ends in before `suffix`.
std::string idIn(std::string_view path, std::string_view suffix) {
    std::string_view name = path.substr(path.rfind('/') + 1);
    if (name.ends_with(suffix)) name.remove_suffix(suffix.size());
    return std::string(name.size() > 36 ? name.substr(name.size() - 36) : name);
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

std::map<std::string, CodexRunner> serverRunners(const AgentSession& server, const Holdings& held,
                                                 const std::vector<const AgentSession*>& clients,
                                                 std::map<std::string, CodexRollout>& rollouts,
                                                 const RolloutFiles& files) {
    std::map<std::string, Conversation> conversations;  // by id
    auto conversation = [&](const std::string& id) -> Conversation& {
        auto [it, made] = conversations.try_emplace(id);
        if (made) it->second.made = madeAt(id);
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

    // Which each client opened with: in the order the clients started, the first conversation of the
    // client's folder made since it started that no client before it opened with. A client that opened
    // with none (one that resumed an older conversation) shows the held rollout of its folder active last
    // that no other shows.
    std::vector<const AgentSession*> byStart;
    for (const AgentSession* client : clients)
        if (client->started) byStart.push_back(client);
    std::stable_sort(byStart.begin(), byStart.end(),
                     [](const AgentSession* x, const AgentSession* y) { return *x->started < *y->started; });
    std::vector<Conversation*> byMade;
    for (auto& [id, c] : conversations)
        if (c.made) byMade.push_back(&c);
    std::stable_sort(byMade.begin(), byMade.end(),
                     [](const Conversation* x, const Conversation* y) { return *x->made < *y->made; });
    std::vector<const AgentSession*> openedNone;
    for (const AgentSession* client : byStart) {
        auto first = std::find_if(byMade.begin(), byMade.end(), [&](const Conversation* c) {
            return !c->client && *c->made >= *client->started && (!c->folder || c->folder == client->folder);
        });
        if (first != byMade.end()) (*first)->client = client;
        else openedNone.push_back(client);
    }
    for (const AgentSession* client : openedNone) {
        Conversation* active = nullptr;
        auto last = [&](const Conversation& c) { return rollouts.at(*c.rollout).last.value_or(Date::min()); };
        for (auto& [id, c] : conversations)
            if (!c.client && c.rollout && c.folder == client->folder && (!active || last(c) > last(*active)))
                active = &c;
        if (active) active->client = client;
    }

    // What it runs for each: a command by the id in its environment. An MCP server names none: it is the
    // conversation's of its folder made last before it started, unless another was made so close to that
    // one that its start cannot tell them apart; and only while each conversation made since it started
    // has one of its own of the same command line, for Codex shares some among all it runs. With one
    // conversation left, all of it is that one's.
    std::map<const CodexWork*, Conversation*> startedFor;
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
            const bool shared = std::any_of(conversations.begin(), conversations.end(), [&](const auto& e) {
                const Conversation& c = e.second;
                return &c != it->second && c.made && *c.made > *w.started && !ownOf(c, w.command);
            });
            if (!shared) to = it->second;
        }
        if (to) to->work.push_back(&w);
        else ++nobodys;
    }

    std::map<std::string, CodexRunner> out;
    for (auto& [id, c] : conversations) {
        if (!c.rollout) continue;
        const bool otherClients = std::any_of(clients.begin(), clients.end(),
                                              [&](const AgentSession* client) { return client != c.client; });
        const bool alone = conversations.size() == 1 && nobodys == 0 && !otherClients;
        out[*c.rollout] = CodexRunner{c.client, &server, c.work, alone};
    }
    return out;
}

}  // namespace vt

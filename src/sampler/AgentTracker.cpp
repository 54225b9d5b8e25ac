#include "sampler/AgentTracker.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "base/Files.h"

namespace vt {

namespace {

constexpr const char* claudeCode = "Claude Code";
constexpr const char* codex = "Codex";

std::string_view baseName(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Codex's own executables, named for the platform they were built for.
bool isCodexName(std::string_view n) {
    static constexpr std::string_view names[] = {
        "codex",
        "codex-aarch64-apple-darwin",
        "codex-x86_64-apple-darwin",
        "codex-x86_64-unknown-linux-musl",
        "codex-aarch64-unknown-linux-musl",
        "codex-x86_64-unknown-linux-gnu",
        "codex-aarch64-unknown-linux-gnu",
    };
    return std::find(std::begin(names), std::end(names), n) != std::end(names);
}

// Where `app-server` stands among Codex's own arguments (from `from` on); absent for another command.
// `codex app-server` is the background server that Codex's interfaces talk to, and `codex app-server
// <subcommand>` (daemon, proxy, …) one of the tools that manage or reach it.
std::optional<size_t> appServerAt(const std::vector<std::string>& args, size_t from) {
    for (size_t i = from; i < args.size(); ++i)
        if (args[i] == "app-server") return i;
    return std::nullopt;
}

// Codex's options that take the next argument as their value, where they come before a subcommand.
bool takesValue(std::string_view option) {
    static constexpr std::string_view options[] = {
        "-c", "--config", "-m", "--model", "-p", "--profile", "-i", "--image", "-s", "--sandbox",
        "-a", "--ask-for-approval", "-C", "--cd", "--add-dir", "--enable", "--disable", "--local-provider",
    };
    return std::find(std::begin(options), std::end(options), option) != std::end(options);
}

}  // namespace

namespace {

// A Codex option's value where it is written `--name=value`.
std::optional<std::string> valueIn(std::string_view arg, std::string_view name) {
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=')
        return std::string(arg.substr(name.size() + 1));
    return std::nullopt;
}

// A conversation's id as `codex resume` takes it: a UUID.
bool isConversationId(std::string_view a) {
    if (a.size() != 36) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (a[i] == '-')) return false;
        if (!dash && !std::isxdigit(static_cast<unsigned char>(a[i]))) return false;
    }
    return true;
}

// The value of a `-c key=value` setting, a TOML string or a bare word.
std::string settingValue(std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return std::string(v);
}

}  // namespace

CodexRun AgentTracker::codexRun(const std::vector<std::string>& args) { return codexCommand(args).run; }

AgentTracker::CodexCommand AgentTracker::codexCommand(const std::vector<std::string>& args) {
    CodexCommand out;
    if (args.empty()) return out;
    size_t i = 1;
    // Under a runtime, Codex's own arguments follow its script.
    if (!isCodexName(lowered(baseName(args[0])))) {
        while (i < args.size() && startsWith(args[i], "-")) ++i;
        ++i;
    }
    CodexLaunch& launch = out.launch;
    std::optional<std::string> subcommand;
    bool told = false;  // the run is decided: further words are its own
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            if (!subcommand && i + 1 < args.size()) out.run = CodexRun::interactive;
            break;
        }
        if (startsWith(a, "-")) {
            // The options every subcommand takes, wherever they stand: where and how the interface runs.
            auto option = [&](std::string_view shortName, std::string_view longName) -> std::optional<std::string> {
                if (a == shortName || a == longName) return i + 1 < args.size() ? std::optional(args[++i]) : std::nullopt;
                return valueIn(a, longName);
            };
            if (auto v = option("-C", "--cd")) launch.folder = v;
            else if (auto v = option("-m", "--model")) launch.model = v;
            else if (auto v = option("-p", "--profile")) launch.profile = v;
            else if (auto v = option("-c", "--config")) {
                const size_t eq = v->find('=');
                if (eq != std::string::npos && settingValue(std::string_view(*v).substr(0, eq)) == "model")
                    launch.model = settingValue(std::string_view(*v).substr(eq + 1));
            } else if (a == "--last" && subcommand == "resume") {
                launch.opens = CodexLaunch::Opens::resumesEarlier;
            } else if (takesValue(a)) {
                ++i;
            }
            continue;
        }
        if (told) {
            // `codex resume <id>`: the conversation it resumes; any other word is a prompt.
            if (subcommand == "resume" && launch.opens != CodexLaunch::Opens::resumesId && isConversationId(a)) {
                launch.opens = CodexLaunch::Opens::resumesId;
                launch.conversation = a;
            }
            continue;
        }
        told = true;
        if (a == "exec" || a == "e") {
            out.run = CodexRun::exec;
            subcommand = "exec";
        } else if (a == "resume") {
            out.run = CodexRun::interactive;
            subcommand = "resume";
            launch.opens = CodexLaunch::Opens::resumesEarlier;  // the picker, or the last: one made before
        } else if (a == "fork") {
            out.run = CodexRun::interactive;  // a conversation of its own, made from an earlier one
            subcommand = "fork";
        } else {
            // A prompt to begin with is words; a single word may be a subcommand this does not know.
            out.run = a.find(' ') != std::string::npos ? CodexRun::interactive : CodexRun::untold;
            subcommand = a;
        }
    }
    if (!told && out.run == CodexRun::untold && (i >= args.size() || args[i] != "--")) out.run = CodexRun::interactive;
    return out;
}

std::optional<std::string> AgentTracker::terminalName(int32_t tty) {
    const uint32_t dev = static_cast<uint32_t>(tty);
    const uint32_t major = (dev >> 8) & 0xfff, minor = (dev & 0xff) | ((dev >> 12) & 0xfff00);
    if (dev == 0) return std::nullopt;
    if (major >= 136 && major <= 143) return "pts/" + std::to_string((major - 136) * 256 + minor);
    if (major == 4) return minor < 64 ? "tty" + std::to_string(minor) : "ttyS" + std::to_string(minor - 64);
    return std::nullopt;
}

std::string AgentTracker::folderFrom(const std::string& from, const std::string& folder) {
    std::string joined = startsWith(folder, "/") ? folder : from + "/" + folder;
    char real[PATH_MAX];
    if (::realpath(joined.c_str(), real)) return real;
    // Not there (or not to be looked at): its "." and ".." taken by their names.
    std::vector<std::string_view> parts;
    for (std::string_view part : split(joined, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    std::string out;
    for (std::string_view part : parts) (out += '/') += part;
    return out.empty() ? "/" : out;
}

std::optional<std::string> AgentTracker::toolName(Kind k) {
    switch (k) {
        case Kind::claudeCode: return claudeCode;
        case Kind::codex: return codex;
        case Kind::none:
        case Kind::codexServer:
        case Kind::codexHelper:
        case Kind::codexUntold: break;
    }
    return std::nullopt;
}

AgentTracker::Kind AgentTracker::codexKind(const std::vector<std::string>& args, size_t from) {
    const std::optional<size_t> at = appServerAt(args, from);
    if (!at) return Kind::codex;
    // The server itself takes only options; a word after `app-server` names one of its tools.
    return *at + 1 >= args.size() || startsWith(args[*at + 1], "-") ? Kind::codexServer : Kind::codexHelper;
}

AgentTracker::AgentTracker(const Clock& clock, std::optional<uint32_t> uid)
    : clock_(clock), uid_(uid ? *uid : static_cast<uint32_t>(::getuid())) {}

std::optional<std::string> AgentTracker::toolOf(std::string_view programName, std::string_view path,
                                                const std::function<std::vector<std::string>()>& arguments,
                                                bool& noArguments) {
    return toolName(kindOf(programName, path, arguments, noArguments));
}

AgentTracker::Kind AgentTracker::kindOf(std::string_view programName, std::string_view path,
                                        const std::function<std::vector<std::string>()>& arguments,
                                        bool& noArguments) {
    // The name may be the kernel's short name or the executable's; ask both.
    std::string name = lowered(programName), exe = lowered(baseName(path));
    // npm's package runs its native build as claude.exe, reached through the "claude" link in .bin.
    auto claude = [](const std::string& n) { return n == "claude" || n == "claude.exe"; };
    if (claude(name) || claude(exe)) return Kind::claudeCode;
    // The native build runs as ~/.local/share/claude/versions/<version>.
    if (path.find("/claude/versions/") != std::string_view::npos) return Kind::claudeCode;
    auto runtime = [](const std::string& n) { return n == "node" || n == "bun" || n == "deno"; };
    const bool codexByName = isCodexName(name) || isCodexName(exe);
    if (!codexByName && !runtime(name) && !runtime(exe)) return Kind::none;

    std::vector<std::string> args = arguments ? arguments() : std::vector<std::string>{};
    // Without arguments, a process inside exec: Codex's server and its tools are told from an interface
    // only by them, and a runtime says nothing without its script. Until they show it is untold: no
    // window of its own, and no work of the interface above it.
    noArguments = args.empty();
    if (codexByName) return noArguments ? Kind::codexUntold : codexKind(args, 1);
    // Claude Code retitles its node process, which overwrites the argument area too.
    if (!args.empty() && args[0] == "claude") return Kind::claudeCode;
    std::string script;
    size_t at = 1;
    for (; at < args.size(); ++at) {
        if (!startsWith(args[at], "-")) {
            script = args[at];
            break;
        }
    }
    std::string_view base = baseName(script);
    bool launcher = script.find("/bin/") != std::string::npos || script.find("/node_modules/.bin/") != std::string::npos;
    if (script.find("/node_modules/@anthropic-ai/claude-code/") != std::string::npos) return Kind::claudeCode;
    if (launcher && base == "claude") return Kind::claudeCode;
    bool codexScript = script.find("/node_modules/@openai/codex/") != std::string::npos || (launcher && base == "codex");
    if (!codexScript) return Kind::none;
    return codexKind(args, at + 1);
}

uint64_t AgentTracker::programHash(const ProcessSample& p) {
    const uint64_t name = std::hash<std::string_view>{}(p.name), path = std::hash<std::string_view>{}(p.path);
    return name ^ (path + 0x9e3779b97f4a7c15ull + (name << 6) + (name >> 2));
}

AgentTracker::Kind AgentTracker::kind(const ProcessSample& p, const ProcessInfoSource& info) {
    const uint64_t program = programHash(p);
    if (auto it = argsCache_.find(p.pid); it != argsCache_.end()) {
        const Decision& d = it->second;
        if (d.started == p.started && d.program == program) return d.kind;
    }
    bool noArguments = false;
    std::vector<std::string> args;
    const Kind answer = kindOf(p.name, p.path, [&] { return args = info.arguments(p.pid); }, noArguments);
    // Judged before the command line showed (a process inside exec): judged again on the next sample.
    if (noArguments) return answer;
    argsCache_[p.pid] = Decision{p.started, program, answer, answer == Kind::codex ? codexCommand(args) : CodexCommand{}};
    return answer;
}

const AgentTracker::WorkFacts& AgentTracker::workFacts(const ProcessSample& p, const ProcessInfoSource& info) {
    const uint64_t program = programHash(p);
    WorkFacts& facts = workCache_[p.pid];
    if (facts.program == program && facts.started == p.started && facts.program != 0) return facts;
    // Codex names the conversation to the commands it runs for it (and so to what they start). Its folder
    // and command line are read only for what names none: they tell whose that is.
    std::vector<std::string> args;
    const ProcessInfoSource::StartingVariable thread = info.startingVariable(p.pid, "CODEX_THREAD_ID", &args);
    facts = WorkFacts{p.started, program, thread.value, std::nullopt, {}};
    if (facts.conversation) return facts;
    facts.folder = info.workingFolder(p.pid);
    if (!thread.known) {  // caught inside exec: read again next time
        facts.program = 0;
        return facts;
    }
    for (const std::string& a : args) (facts.command += a) += '\0';
    return facts;
}

std::optional<std::string> AgentTracker::tool(const ProcessSample& p, const ProcessInfoSource& info) {
    return toolName(kind(p, info));
}

AgentTracker::Result AgentTracker::sessions(const std::vector<ProcessSample>& processes,
                                            const ProcessInfoSource& info) {
    Result result;
    // The tables of the whole tick are made only when needed: on most ticks no process is an agent's.
    std::unordered_map<int32_t, const ProcessSample*> byPid;
    auto indexed = [&]() -> const std::unordered_map<int32_t, const ProcessSample*>& {
        if (byPid.empty() && !processes.empty()) {
            byPid.reserve(processes.size());
            for (const auto& p : processes) byPid.emplace(p.pid, &p);  // a pid listed twice keeps its first entry
        }
        return byPid;
    };

    // Whether one of `p`'s ancestors (30 at most) is an agent process of a kind `counts` holds for.
    auto below = [&](const ProcessSample& p, auto counts) {
        int32_t up = p.ppid;
        for (int examined = 0; examined < 30; ++examined) {
            if (up < 2) break;
            auto it = indexed().find(up);
            if (it == byPid.end()) break;
            if (counts(kind(*it->second, info))) return true;
            up = it->second->ppid;
        }
        return false;
    };
    // An agent below another is that one's work, and one below Codex's server the work of a
    // conversation the server runs.
    auto anyAgent = [](Kind k) { return k != Kind::none; };
    std::vector<std::pair<const ProcessSample*, std::string>> roots;
    std::vector<const ProcessSample*> servers, helpers;
    for (const auto& p : processes) {
        if (p.uid != uid_ || p.appPath) continue;
        const Kind k = kind(p, info);
        if (k == Kind::codexServer) {
            if (!below(p, [](Kind a) { return a == Kind::codexServer; })) servers.push_back(&p);
            continue;
        }
        if (k == Kind::codexHelper) {
            result.members[p.pid] = codex;  // Codex's, wherever it runs
            helpers.push_back(&p);
        }
        auto t = toolName(k);
        if (t && !below(p, anyAgent)) roots.emplace_back(&p, *t);
    }

    std::unordered_map<int32_t, std::vector<int32_t>> children;
    if (!roots.empty() || !servers.empty())
        for (const auto& p : processes) children[p.ppid].push_back(p.pid);
    // `top` and everything below it, breadth first, each with its parent's position (-1 for `top`);
    // bounded like a session's tree.
    auto treeOf = [&](int32_t top) {
        std::vector<std::pair<int32_t, int>> tree{{top, -1}};
        for (size_t i = 0; i < tree.size() && tree.size() <= 2000; ++i) {
            auto it = children.find(tree[i].first);
            if (it == children.end()) continue;
            for (int32_t c : it->second) {
                tree.emplace_back(c, static_cast<int>(i));
                if (tree.size() > 2000) break;
            }
        }
        return tree;
    };

    Date now = clock_.now();
    for (const auto& [root, t] : roots) {
        AgentSession s;
        s.pid = root->pid;
        s.tool = t;
        s.folder = info.workingFolder(root->pid);
        s.started = root->started;
        if (auto d = argsCache_.find(root->pid); d != argsCache_.end() && d->second.started == root->started) {
            s.run = d->second.codex.run;
            if (s.run == CodexRun::interactive) {
                s.launch = d->second.codex.launch;
                // `-C` names the folder the conversation runs in, from where the interface started.
                if (s.launch->folder && s.folder) s.folder = folderFrom(*s.folder, *s.launch->folder);
            }
        }
        s.terminal = terminalName(info.ties(root->pid).tty);
        // Each process with whether it is the session's work: a Codex's own server (and the tools that
        // manage it) and everything below them are not, though they stay members of the tool's app.
        const std::vector<std::pair<int32_t, int>> tree = treeOf(root->pid);
        std::vector<bool> works(tree.size(), true);
        for (size_t i = 1; i < tree.size(); ++i) {
            works[i] = works[static_cast<size_t>(tree[i].second)];
            if (!works[i] || t != codex) continue;
            auto child = indexed().find(tree[i].first);
            const Kind k = child == byPid.end() ? Kind::none : kind(*child->second, info);
            if (k == Kind::codexServer || k == Kind::codexHelper || k == Kind::codexUntold) {
                works[i] = false;
                s.apart.push_back(tree[i].first);
            }
        }
        for (size_t i = 0; i < tree.size(); ++i) {
            const int32_t pid = tree[i].first;
            result.members[pid] = t;
            if (!works[i]) continue;
            s.pids.push_back(pid);
            if (auto it = indexed().find(pid); it != byPid.end()) {
                s.cpu += it->second->cpu;
                s.memory += it->second->memory;
            }
        }
        s.processCount = static_cast<int>(s.pids.size());
        if (s.cpu > 4.0) busyAt_[root->pid] = now;
        auto last = busyAt_.find(root->pid);
        s.working = last != busyAt_.end() && now - last->second < std::chrono::seconds(8);
        if (!s.working) s.idleSince = last != busyAt_.end() ? std::optional<Date>(last->second) : root->started;
        result.sessions.push_back(std::move(s));
    }

    for (const ProcessSample* server : servers) {
        AgentSession srv;
        srv.pid = server->pid;
        srv.tool = codex;
        srv.folder = info.workingFolder(server->pid);
        srv.started = srv.idleSince = server->started;
        srv.run = CodexRun::server;
        srv.pids = {server->pid};
        srv.cpu = server->cpu;
        srv.memory = server->memory;
        // The tools that mind it are those of its own copy of Codex (the daemon's updater): the same
        // program, installed in its Codex home.
        for (const ProcessSample* h : helpers)
            if (!server->path.empty() && h->path == server->path) srv.outside.push_back(h->pid);
        // Each child with everything below it: the work of one conversation.
        const std::vector<std::pair<int32_t, int>> tree = treeOf(server->pid);
        std::vector<size_t> branchOf(tree.size());  // by position in the tree: its entry in `work`
        for (size_t i = 0; i < tree.size(); ++i) {
            const int32_t pid = tree[i].first;
            result.members[pid] = codex;
            if (i == 0) continue;
            auto it = indexed().find(pid);
            size_t branch;
            if (tree[i].second == 0) {
                CodexWork w;
                w.pid = pid;
                w.processCount = 0;
                if (it != byPid.end()) {
                    const WorkFacts& facts = workFacts(*it->second, info);
                    w.conversation = facts.conversation;
                    w.folder = facts.folder;
                    w.command = facts.command;
                    w.started = it->second->started;
                }
                branch = srv.work.size();
                srv.work.push_back(std::move(w));
            } else {
                branch = branchOf[static_cast<size_t>(tree[i].second)];
            }
            branchOf[i] = branch;
            CodexWork& w = srv.work[branch];
            ++w.processCount;
            if (it != byPid.end()) {
                w.cpu += it->second->cpu;
                w.memory += it->second->memory;
            }
        }
        result.servers.push_back(std::move(srv));
    }

    std::erase_if(busyAt_, [&](const auto& kv) {
        return std::none_of(result.sessions.begin(), result.sessions.end(),
                            [&](const AgentSession& s) { return s.pid == kv.first; });
    });
    // Decisions of processes that have gone are dropped once they grow to a quarter of the live ones. A
    // fixed cap would empty the table on every call of a machine with more processes than the cap, and
    // every process would be judged (and its strings copied) again on every call.
    if (argsCache_.size() > processes.size() + processes.size() / 4 + 64)
        std::erase_if(argsCache_, [&](const auto& kv) { return !indexed().contains(kv.first); });
    if (workCache_.size() > 64) std::erase_if(workCache_, [&](const auto& kv) { return !indexed().contains(kv.first); });
    auto oldestFirst = [](const AgentSession& a, const AgentSession& b) {
        if (!a.started) return b.started.has_value();
        if (!b.started) return false;
        return *a.started < *b.started;
    };
    std::stable_sort(result.sessions.begin(), result.sessions.end(), oldestFirst);
    std::stable_sort(result.servers.begin(), result.servers.end(), oldestFirst);
    return result;
}

}  // namespace vt

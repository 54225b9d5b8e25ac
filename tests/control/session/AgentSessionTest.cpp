// Agents that start `vantory --mcp` with a reduced environment: the official SDK's client as it does by
// default (only HOME, LOGNAME, PATH, SHELL, TERM and USER pass on) and a process with no environment at
// all (`env -i`). They find a running application whatever folder its environment names, start one with
// the graphical session's environment (a session bus in the user's runtime folder and the service
// manager's environment on it, as a desktop has them), however slowly the manager answers and whoever
// else holds the name of the person's copy, and hear at once why none can start.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>

#include <gtest/gtest.h>

#include "../Copies.h"
#include "../Harness.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/RunTool.h"
#include "base/SupportFolder.h"
#include "sampler/LiveProcess.h"
#include "control/InstanceName.h"
#include "control/MCP.h"
#include "control/MCPLaunch.h"
#include "support/AppHome.h"
#include "support/Services.h"

namespace vt {
namespace {

using namespace std::chrono_literals;

const std::string kClients = VT_MCP_CLIENTS;
const std::string kRuntime = "/run/user/" + std::to_string(::geteuid());

// How long an answer took is the MCP benchmark's to measure (bench/mcp.sh), on a quiet machine: here its
// text tells which way the call ended. A call that waited out the connect attempts after a start ends in
// the sentence for an application that is not running, never in the reason the start gave.
// A call runs an agent's client or the --mcp mode, which may start the application first: two of the
// starts a busy machine is given the shared patience for.
constexpr auto kCallDeadline = 2 * test::patienceSpan;

struct Answer {
    bool isError = true;
    std::string text;
};

// The SDK's client started with only `home` and a path, calling `tool` (status by default).
Answer sdkCall(const std::string& home, const std::string& tool = "status", const Json& args = Json::object()) {
    EXPECT_TRUE(exists(kClients + "/node_modules/@modelcontextprotocol/sdk/package.json"))
        << "the MCP test clients are not installed: run scripts/clients";
    ToolOptions options;
    options.deadline = kCallDeadline;
    options.workingFolder = kClients;
    options.environment =
        std::vector<std::string>{"HOME=" + home, "PATH=/usr/local/bin:/usr/bin:/bin", "USER=agent", "SHELL=/bin/sh"};
    auto r = runTool("/usr/bin/env", {"node", kClients + "/sdk-call.mjs", VANTORY_EXECUTABLE, tool, json::dump(args)},
                     options);
    Answer a;
    EXPECT_TRUE(r && r->exitStatus == 0) << (r ? r->err + r->out : "node did not run");
    if (auto out = r ? json::parse(r->out) : std::nullopt) {
        a.isError = out->value("isError", true);
        a.text = out->value("text", "");
    }
    return a;
}

// `vantory --mcp` with no environment at all, calling `tool` (status by default).
Answer bareCall(const std::string& tool = "status", const Json& args = Json::object()) {
    ToolOptions options;
    options.deadline = kCallDeadline;
    options.environment = std::vector<std::string>{};
    options.input =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n" +
        json::dump(Json{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"},
                        {"params", {{"name", tool}, {"arguments", args}}}}) +
        "\n";
    auto r = runTool(VANTORY_EXECUTABLE, {"--mcp"}, options);
    Answer a;
    EXPECT_TRUE(r && r->exitStatus == 0);
    const std::string out = r ? r->out : "";
    std::vector<std::string_view> lines = split(out, '\n');
    if (auto called = lines.size() >= 2 ? json::parse(lines[1]) : std::nullopt) {
        a.isError = called->at("result").value("isError", true);
        a.text = called->at("result").at("content")[0].value("text", "");
    }
    return a;
}

bool isStatus(const Answer& a) {
    auto status = json::parse(a.text);
    return !a.isError && status && status->contains("summary");
}

// A graphical session as a desktop starts it: an X display, the session bus in the user's runtime folder
// and on it the service manager, whose environment names the display, the bus and the person's folders.
struct Session {
    test::AppHome home;
    test::PrivateDisplay display;
    test::PrivateBus bus{{}, kRuntime + "/bus"};
    std::unique_ptr<test::BackgroundProcess> manager;

    // `more` entries are added to (and replace) the session's own.
    explicit Session(const std::vector<std::string>& more = {}) {
        std::vector<std::string> environment = {
            "HOME=" + home.dir.path(), "XDG_CONFIG_HOME=" + home.config(), "XDG_DATA_HOME=" + (home.dir / "data"),
            "XDG_RUNTIME_DIR=" + kRuntime, "DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "DISPLAY=" + display.display(),
            "PATH=/usr/bin:/bin", "CLAUDE_CONFIG_DIR=" + (home.dir / ".claude"), "CODEX_HOME=" + (home.dir / ".codex")};
        for (const std::string& entry : more) {
            const std::string name = entry.substr(0, entry.find('=') + 1);
            std::erase_if(environment, [&](const std::string& have) { return have.starts_with(name); });
            environment.push_back(entry);
        }
        home.seed({{"mcp", "true"}});
        if (!display.ok() || !bus.ok()) return;
        manager = bus.startMock(VT_USER_MANAGER, true, json::dump(Json{{"environment", environment}}));
        // Ready once the manager answers with what it keeps.
        test::waitFor(test::patience, [] {
            for (const std::string& entry : MCP::sessionEnvironment(test::patienceSpan).entries)
                if (entry.starts_with("DISPLAY=")) return true;
            return false;
        });
    }
    ~Session() { EXPECT_TRUE(test::stopCopies("HOME=" + home.dir.path())); }
    bool ok() const { return display.ok() && bus.ok(); }
};

TEST(AgentSession, ARunningApplicationIsFoundWhateverFolderTheCallersEnvironmentNames) {
    // Its data folder is not the one the callers' home implies.
    test::TempDir data;
    test::Harness app({"XDG_DATA_HOME=" + data.path(), "XDG_RUNTIME_DIR=" + kRuntime});
    ASSERT_TRUE(app.ready) << readFile(app.output).value_or("");
    Answer sdk = sdkCall(app.home.dir.path());
    EXPECT_TRUE(isStatus(sdk)) << sdk.text;
    Answer bare = bareCall();
    EXPECT_TRUE(isStatus(bare)) << bare.text;
}

TEST(AgentSession, NothingRunningTheApplicationStartsWithTheSessionsEnvironment) {
    Session session;
    ASSERT_TRUE(session.ok());
    Answer sdk = sdkCall(session.home.dir.path());
    EXPECT_TRUE(isStatus(sdk)) << sdk.text;
    // The copy it started runs on the session's display, and a caller with nothing at all finds it.
    EXPECT_EQ(test::copiesWith("HOME=" + session.home.dir.path()).size(), 1u);
    Answer bare = bareCall();
    EXPECT_TRUE(isStatus(bare)) << bare.text;
    EXPECT_EQ(test::copiesWith("HOME=" + session.home.dir.path()).size(), 1u);
}

// The call that starts the application is answered from the machine, not from a sample not taken yet:
// the first list names a program that runs, and so does the first call that asks for it by name.
TEST(AgentSession, TheCallThatStartsTheApplicationIsAnsweredFromTheMachine) {
    test::TempDir dir;
    const std::string name = "firstcallprobe";
    const std::string program = dir / name;
    std::filesystem::copy_file("/bin/sleep", program);
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    // Below a shell, which keeps it from joining this test's own row.
    test::LiveProcess running({"/bin/sh", "-c", "\"$0\" 600; :", program}, dir.path());
    ASSERT_GT(running.pid(), 0);
    Session session;
    ASSERT_TRUE(session.ok());
    const std::string marker = "HOME=" + session.home.dir.path();

    Answer listed = sdkCall(session.home.dir.path(), "list_apps", {{"limit", 100}});
    ASSERT_FALSE(listed.isError) << listed.text;
    std::vector<std::string> names;
    for (const Json& app : json::parse(listed.text).value_or(Json::array())) names.push_back(app.value("name", ""));
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << listed.text;

    ASSERT_TRUE(test::stopCopies(marker));
    Answer found = bareCall("get_app", {{"name", name}});
    ASSERT_FALSE(found.isError) << found.text;
    Json detail = json::parse(found.text).value_or(Json::object());
    EXPECT_EQ(detail.value("name", ""), name);
    EXPECT_EQ(test::copiesWith(marker).size(), 1u);
}

// The session names a display that has gone: the agent hears which display could not be opened, at
// once, and no copy is left running.
TEST(AgentSession, ADisplayThatHasGoneIsNamed) {
    // A display number no server has taken: no socket and no lock file of it.
    std::string gone;
    for (int n = 4000 + ::getpid() % 1000; gone.empty(); ++n)
        if (!exists("/tmp/.X11-unix/X" + std::to_string(n)) && !exists("/tmp/.X" + std::to_string(n) + "-lock"))
            gone = ":" + std::to_string(n);
    Session session({"DISPLAY=" + gone});
    ASSERT_TRUE(session.ok());
    for (const Answer& a : {sdkCall(session.home.dir.path()), bareCall()}) {
        EXPECT_TRUE(a.isError);
        EXPECT_EQ(a.text, "Vantory could not be started: could not connect to display " + gone + ".");
    }
    // Qt aborts right after its word.
    EXPECT_TRUE(test::waitFor(test::patience, [&] { return test::copiesWith("HOME=" + session.home.dir.path()).empty(); }));
}

// No graphical session: nothing can show the application, and the agent is told so by the copy it started,
// without waiting for the connect attempts after a start (15 seconds) to run out.
TEST(AgentSession, WithoutADisplayTheAgentHearsWhyAtOnce) {
    test::TempDir home;
    const std::string why =
        "Vantory could not be started: there is no display to show it on (neither DISPLAY nor WAYLAND_DISPLAY is set).";
    for (const Answer& a : {sdkCall(home.path()), bareCall()}) {
        EXPECT_TRUE(a.isError);
        EXPECT_EQ(a.text, why);
    }
    // The copy that said why ends right after; on a busy machine it may still be on its way out.
    EXPECT_TRUE(test::waitFor(test::patience, [&] { return test::copiesWith("HOME=" + home.path()).empty(); }));
}

// A support folder that can never be the application's own, or never hold its files: each call says
// why at once and leaves no copy running, however often the agent asks; a copy started there all the
// same says why and ends.
TEST(AgentSession, ARefusedSupportFolderIsNamedAndNoCopyIsLeftRunning) {
    struct Case {
        const char* what;
        bool needsRoot;  // to give a folder away
        std::function<void(const std::string&)> make;
        const char* why;
        bool mounted;  // a file system of its own over the folder, taken away after
    };
    const Case cases[] = {
        {"a symbolic link to a folder others may write to", false, [](const std::string& f) {
             ASSERT_TRUE(makeFolders(f + "-shared"));
             ASSERT_EQ(::chmod((f + "-shared").c_str(), 0777), 0);
             ASSERT_EQ(::symlink((f + "-shared").c_str(), f.c_str()), 0);
         }, "it is a symbolic link to a folder other users can write to", false},
        {"another user's", true, [](const std::string& f) {
             ASSERT_TRUE(makeFolders(f, 0700));
             ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
         }, "it belongs to another user", false},
        // The test's own mount namespace (SessionMain.cpp) lets it mount one, as root or not.
        {"on a read-only file system", false, [](const std::string& f) {
             ASSERT_TRUE(makeFolders(f, 0700));
             ASSERT_EQ(::mount("tmpfs", f.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0700"), 0) << std::strerror(errno);
             ASSERT_EQ(::mount(nullptr, f.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr), 0)
                 << std::strerror(errno);
         }, "it is on a read-only file system", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) continue;
        Session session;
        ASSERT_TRUE(session.ok());
        const std::string folder = session.home.dir / "data/Vantory";
        ASSERT_TRUE(makeFolders(session.home.dir / "data"));
        c.make(folder);
        const std::string marker = "HOME=" + session.home.dir.path();
        for (int call = 0; call < 3; ++call) {
            for (const Answer& a : {sdkCall(session.home.dir.path()), bareCall()}) {
                EXPECT_TRUE(a.isError);
                EXPECT_EQ(a.text, MCP::refusedFolderText(folder, c.why));
            }
        }
        // A copy on its way out may still be seen on a busy machine.
        EXPECT_TRUE(test::waitFor(test::patience, [&] { return test::copiesWith(marker).empty(); }));
        if (c.mounted) {
            // Started all the same, as by an agent whose call found the folder still usable.
            const auto report =
                test::reportOf(MCP::launchApplication(VANTORY_EXECUTABLE, MCP::launchEnvironment(session.home.env())));
            EXPECT_EQ(report, MCP::refusedFolderText(folder, c.why) + "\n");
            EXPECT_TRUE(test::waitFor(test::patience, [&] { return test::copiesWith(marker).empty(); })) << "the copy still runs";
            EXPECT_EQ(::umount2(folder.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW), 0) << std::strerror(errno);
        }
    }
}

// The processes asking the service manager for the session's environment on behalf of a `vantory --mcp`
// whose environment has `entry`.
std::vector<pid_t> askingTheManager(const std::string& entry) {
    std::vector<pid_t> out;
    for (const std::string& name : listDir("/proc")) {
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string dir = "/proc/" + name;
        if (readLink(dir + "/exe").value_or("") != "/usr/bin/systemctl") continue;
        const std::string stat = readFile(dir + "/stat").value_or("");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.compare(close, 3, ") Z") == 0) continue;
        std::vector<std::string_view> fields = split(std::string_view(stat).substr(close + 2), ' ');
        const std::string parent = fields.size() > 1 ? std::string(fields[1]) : "";
        if (readLink("/proc/" + parent + "/exe").value_or("") != VANTORY_EXECUTABLE) continue;
        const std::string environment = readFile("/proc/" + parent + "/environ").value_or("");
        for (std::string_view e : split(environment, '\0'))
            if (e == entry) out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return out;
}

// A loaded desktop's service manager can take seconds to say what the session holds. Agents whose first
// calls come together while nothing runs wait for it, and one copy starts on the session's display.
TEST(AgentSession, ASlowServiceManagerIsWaitedFor) {
    Session session;
    ASSERT_TRUE(session.ok());
    const std::string home = session.home.dir.path();
    const std::string marker = "HOME=" + home;
    constexpr size_t kAgents = 6;
    ASSERT_EQ(::kill(session.manager->pid(), SIGSTOP), 0);
    std::vector<std::future<Answer>> calls;
    for (size_t i = 0; i < kAgents; ++i) calls.push_back(std::async(std::launch::async, [&] { return sdkCall(home); }));
    // The manager answers once every call has waited on it for longer than two seconds.
    std::map<pid_t, std::chrono::steady_clock::time_point> asking;
    const bool waited = test::waitFor(test::patience, [&] {
        const auto now = std::chrono::steady_clock::now();
        const std::vector<pid_t> still = askingTheManager(marker);
        for (pid_t pid : still) asking.try_emplace(pid, now);
        if (asking.size() < kAgents) return false;
        for (const auto& [pid, since] : asking)
            if (std::find(still.begin(), still.end(), pid) == still.end() || now - since < 2s) return false;
        return true;
    });
    ASSERT_EQ(::kill(session.manager->pid(), SIGCONT), 0);
    EXPECT_TRUE(waited) << asking.size() << " calls asked the manager; some stopped waiting for it";
    for (auto& call : calls) {
        const Answer a = call.get();
        EXPECT_TRUE(isStatus(a)) << a.text;
    }
    EXPECT_TRUE(test::waitFor(test::patience, [&] { return test::copiesWith(marker).size() == 1; }))
        << test::copiesWith(marker).size() << " copies run";
}

// A manager silent for longer than the call's own patience: whether the session has a display is not
// known, and the agent is told just that, with no copy started to say there is none.
TEST(AgentSession, AServiceManagerThatStaysSilentIsNotTakenForNoDisplay) {
    Session session;
    ASSERT_TRUE(session.ok());
    ASSERT_EQ(::kill(session.manager->pid(), SIGSTOP), 0);
    const Answer a = bareCall();
    ASSERT_EQ(::kill(session.manager->pid(), SIGCONT), 0);
    EXPECT_TRUE(a.isError);
    EXPECT_EQ(a.text, MCP::lateSessionText(MCP::CallOptions{}.timeout));
    EXPECT_EQ(test::copiesWith("HOME=" + session.home.dir.path()), std::vector<pid_t>{});
}

// A process of another user bound to `name` in the abstract namespace, listening on it or not.
struct NameTakenByAnother {
    static constexpr uid_t kUser = 4242;
    test::TempDir dir;
    test::BackgroundProcess process;
    NameTakenByAnother(const std::string& name, bool listening)
        : process("/usr/bin/setpriv",
                  {"--reuid=" + std::to_string(kUser), "--regid=" + std::to_string(kUser), "--clear-groups", "--",
                   "/usr/bin/python3", "-c",
                   "import signal, socket, sys\n"
                   "s = socket.socket(socket.AF_UNIX)\n"
                   "s.bind('\\0' + sys.argv[1])\n"
                   "if sys.argv[2] == 'listen': s.listen(8)\n"
                   "print('bound', flush=True)\n"
                   "signal.pause()\n",
                   name, listening ? "listen" : "bind"},
                  {}, dir / "out") {}
    bool ready() const {
        return test::waitFor(test::patience, [&] { return readFile(dir / "out") == "bound\n" || !process.running(); }) &&
               readFile(dir / "out") == "bound\n";
    }
};

// Another local user takes the name the person's copy holds while it runs (it is plain to compute) before
// that copy starts. The name is nothing of the person's: the support folder's lock decides, for the copy
// an agent's call starts, for one started at login and for the person's own launch alike.
TEST(AgentSession, ANameAnotherUserTookLeavesTheFolderToDecide) {
    if (::geteuid() != 0) GTEST_SKIP() << "taking the name as another user needs root";
    for (bool listening : {true, false}) {
        SCOPED_TRACE(listening ? "the other user listens on the name" : "the other user only bound it");
        Session session;
        ASSERT_TRUE(session.ok());
        const std::string home = session.home.dir.path();
        const std::string marker = "HOME=" + home;
        NameTakenByAnother taken(instanceName::of(session.home.support()), listening);
        ASSERT_TRUE(taken.ready());
        const std::optional<instanceName::Holder> holder = instanceName::holder(instanceName::of(session.home.support()));
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->user, NameTakenByAnother::kUser);
        EXPECT_EQ(holder->listening, listening);

        // The agent's call starts the person's copy, which answers it.
        const Answer started = sdkCall(home);
        EXPECT_TRUE(isStatus(started)) << started.text;
        EXPECT_EQ(test::copiesWith(marker).size(), 1u);
        // The person starts the program again: the running copy is asked through its folder, and the later
        // launch ends without a word.
        ToolOptions options;
        options.deadline = test::patienceSpan;
        options.environment = session.home.env(session.display.display(), "", {"PATH=/usr/bin:/bin"});
        const std::optional<ToolResult> later = runTool(VANTORY_EXECUTABLE, {}, options);
        ASSERT_TRUE(later);
        EXPECT_EQ(later->exitStatus, 0);
        EXPECT_EQ(later->err, "");
        ASSERT_TRUE(test::stopCopies(marker));

        // At login: the copy starts hidden, stays and serves.
        test::BackgroundProcess login(VANTORY_EXECUTABLE, {},
                                      session.home.env("", session.bus.address(),
                                                       {"XDG_RUNTIME_DIR=" + kRuntime, "VANTORY_STARTED_AT_LOGIN=1"}));
        EXPECT_TRUE(test::waitFor(test::patience, [&] { return exists(session.home.instanceSocket()) || !login.running(); }));
        EXPECT_TRUE(login.running()) << "the login's copy ended";
        const Answer served = sdkCall(home);
        EXPECT_TRUE(isStatus(served)) << served.text;
    }
}

}  // namespace
}  // namespace vt

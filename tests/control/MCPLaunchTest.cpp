// Starting the application from the --mcp mode, with a stub in place of the application: it writes down
// how it was started and, when asked, opens the control socket a second later (or as much later as it is
// told) and answers one request. It never says anything on its report channel, which it holds open.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "Copies.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/SupportFolder.h"
#include "control/MCP.h"
#include "control/MCPLaunch.h"
#include "support/AppHome.h"
#include "support/Services.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

using namespace std::chrono_literals;

constexpr const char* kStub = R"(#!/usr/bin/python3
import json, os, socket, sys, time
fds = {}
for fd in os.listdir('/proc/self/fd'):
    try:
        fds[fd] = os.readlink('/proc/self/fd/' + fd)
    except OSError:
        pass
status = dict(line.split(':', 1) for line in open('/proc/self/status') if ':' in line)
record = {
    'args': sys.argv[1:],
    'pid': os.getpid(),
    'session': os.getsid(0),
    'parent': os.getppid(),
    'fds': {k: fds[k] for k in ('0', '1', '2', '3') if k in fds},
    'other_fds': [v for k, v in fds.items() if k not in ('0', '1', '2', '3') and not v.startswith('/proc/')],
    'report': os.environ.get('VANTORY_LAUNCH_REPORT'),
    'cwd': os.getcwd(),
    'env': sorted(os.environ),
    'mark': os.environ.get('VANTORY_STARTED_AT_LOGIN'),
    'ignored': int(status['SigIgn'].strip(), 16),
    'blocked': int(status['SigBlk'].strip(), 16),
}
out = os.environ['STUB_RECORD']
with open(out + '.tmp', 'w') as f:
    json.dump(record, f)
os.rename(out + '.tmp', out)
path = os.environ.get('STUB_SOCKET')
if path:
    time.sleep(float(os.environ.get('STUB_DELAY', '1')))
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(8)
    server.settimeout(float(os.environ['STUB_PATIENCE']))
    conn, _ = server.accept()
    line = b''
    while not line.endswith(b'\n'):
        chunk = conn.recv(65536)
        if not chunk:
            break
        line += chunk
    request = json.loads(line)
    conn.sendall(json.dumps({'ok': True, 'result': {'tool': request['tool'], 'args': request['args']}}).encode() + b'\n')
    conn.close()
    os.unlink(path)
)";

struct Stub {
    test::TempDir dir;
    std::string path = dir.write("bin/vantory", kStub);
    std::string record = dir / "record.json";
    Stub() { EXPECT_EQ(::chmod(path.c_str(), 0755), 0); }

    std::optional<Json> started() const {
        if (!test::waitFor(test::patience, [&] { return exists(record); })) return std::nullopt;
        return json::parse(readFile(record).value_or(""));
    }
};

bool has(const Json& list, const std::string& name) {
    return std::find(list.begin(), list.end(), Json(name)) != list.end();
}

TEST(MCPLaunch, TheEnvironmentLosesOnlyTheTestAndScreenshotHooksAndGainsTheHiddenMark) {
    std::vector<std::string> given = {
        "PATH=/usr/bin", "HOME=/home/sam", "VANTORY_SHOW=1", "VANTORY_SIZE=1440x900", "VANTORY_THEME=paper",
        "VANTORY_SHOT=/home/sam/shot.png", "VANTORY_SHOT_DELAY=1", "VANTORY_SHOT_QUIT=1",
        "VANTORY_MENUBAR_SHOT=/home/sam/bar.png", "VANTORY_TEST_QUIT=Files", "VANTORY_DEBUG=1",
        "VANTORY_FEED_URL=https://example.org/feed", "VANTORY_SHOWING=1", "XVANTORY_SHOW=1", "VANTORY_SHOW",
        "VANTORY_STARTED_AT_LOGIN=0",
    };
    std::vector<std::string> kept = {
        "PATH=/usr/bin", "HOME=/home/sam", "VANTORY_DEBUG=1", "VANTORY_FEED_URL=https://example.org/feed",
        "VANTORY_SHOWING=1", "XVANTORY_SHOW=1", "VANTORY_STARTED_AT_LOGIN=1",
    };
    EXPECT_EQ(MCP::launchEnvironment(given), kept);
}

// An agent's reduced environment is completed from the graphical session's: the session fills in what the
// agent's lacks (its display, bus, folders), never what it has, and brings no hooks or marks along.
TEST(MCPLaunch, TheSessionFillsInOnlyWhatTheAgentsEnvironmentLacks) {
    const std::vector<std::string> agent = {"HOME=/home/sam", "PATH=/opt/agent/bin", "VANTORY_SHOW=1"};
    const std::vector<std::string> session = {"PATH=/usr/bin", "DISPLAY=:0", "XDG_DATA_HOME=/home/sam/data",
                                              "VANTORY_TEST_QUIT=Files", "VANTORY_LAUNCH_REPORT=9", "NOT AN ENTRY"};
    EXPECT_EQ(MCP::launchEnvironment(agent, session),
              (std::vector<std::string>{"HOME=/home/sam", "PATH=/opt/agent/bin", "DISPLAY=:0",
                                        "XDG_DATA_HOME=/home/sam/data", "VANTORY_STARTED_AT_LOGIN=1"}));
}

// The service manager's environment as systemctl prints it: plain values as they stand, values it
// quoted unquoted, anything that is no entry left out.
TEST(MCPLaunch, TheServiceManagersEnvironmentIsReadAsSystemctlPrintsIt) {
    const std::string shown =
        "DISPLAY=:0\n"
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus\n"
        "XAUTHORITY=$'/home/sam/my files/.Xauthority'\n"
        "ODD=$'tab\\there\\nnew line \\'quoted\\' \\\\ \\303\\251t\\303\\251 \\x41'\n"
        "EMPTY=\n"
        "not an entry\n"
        "1BAD=x\n"
        "=x\n";
    EXPECT_EQ(MCP::shownEnvironment(shown),
              (std::vector<std::string>{"DISPLAY=:0", "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus",
                                        "XAUTHORITY=/home/sam/my files/.Xauthority",
                                        "ODD=tab\there\nnew line 'quoted' \\ \xC3\xA9t\xC3\xA9 A", "EMPTY="}));
}

TEST(MCPLaunch, StartsTheApplicationHiddenAndDetached) {
    Stub stub;
    test::TempDir work;
    // What an agent's process may carry: an ignored signal (the mode ignores SIGPIPE; Python, which runs
    // the stub, ignores that one itself, so another stands for it), a blocked signal, a descriptor without
    // close-on-exec, a working folder of its own.
    auto oldUsr2 = std::signal(SIGUSR2, SIG_IGN);
    sigset_t usr1, old;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, &old);
    int leak[2];
    ASSERT_EQ(::pipe(leak), 0);
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    ASSERT_EQ(::chdir(work.path().c_str()), 0);

    int report = MCP::launchApplication(
        stub.path, MCP::launchEnvironment({"PATH=/usr/bin:/bin", "STUB_RECORD=" + stub.record, "VANTORY_SHOW=",
                                           "VANTORY_TEST_QUIT=Files", "VANTORY_DEBUG=1", "VANTORY_LAUNCH_REPORT=7"}));

    EXPECT_EQ(::chdir(cwd), 0);
    ::close(leak[0]);
    ::close(leak[1]);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    std::signal(SIGUSR2, oldUsr2);

    ASSERT_GE(report, 0);
    auto record = stub.started();
    ::close(report);
    ASSERT_TRUE(record);
    const Json& r = *record;
    EXPECT_EQ(r.at("args"), Json::array());
    EXPECT_EQ(r.at("mark"), "1");
    // In a session of its own but not its leader, so it can never take a terminal; no child of ours.
    EXPECT_NE(r.at("session").get<pid_t>(), ::getsid(0));
    EXPECT_NE(r.at("session").get<pid_t>(), r.at("pid").get<pid_t>());
    EXPECT_NE(r.at("parent").get<pid_t>(), ::getpid());
    // Besides the three on /dev/null, only the report channel, where the variable names it.
    EXPECT_EQ(r.at("fds").size(), 4u) << r.dump();
    EXPECT_EQ(r.at("fds").value("0", ""), "/dev/null");
    EXPECT_EQ(r.at("fds").value("1", ""), "/dev/null");
    EXPECT_EQ(r.at("fds").value("2", ""), "/dev/null");
    EXPECT_TRUE(r.at("fds").value("3", "").starts_with("socket:")) << r.dump();
    EXPECT_EQ(r.at("report"), "3");
    EXPECT_EQ(r.at("other_fds"), Json::array()) << r.dump();
    EXPECT_EQ(r.at("cwd"), "/");
    EXPECT_FALSE(has(r.at("env"), "VANTORY_SHOW"));
    EXPECT_FALSE(has(r.at("env"), "VANTORY_TEST_QUIT"));
    EXPECT_TRUE(has(r.at("env"), "VANTORY_DEBUG"));
    EXPECT_EQ(r.at("ignored").get<uint64_t>() & (1ull << (SIGUSR2 - 1)), 0u);
    EXPECT_EQ(r.at("blocked").get<uint64_t>(), 0u);
}

TEST(MCPLaunch, ACallWaitsForTheStartedApplicationsSocket) {
    Stub stub;
    std::string socket = stub.dir / "control.sock";
    MCP::CallOptions options;
    options.socketPath = socket;
    // However long a busy machine takes to start it, within the tests' patience.
    options.timeout = test::patienceSpan;
    options.attempts = test::patienceMs / static_cast<int>(options.attemptDelay.count());
    int launches = 0;
    options.launch = [&] {
        ++launches;
        return MCP::launchApplication(stub.path, {"PATH=/usr/bin:/bin", "STUB_RECORD=" + stub.record,
                                                  "STUB_SOCKET=" + socket,
                                                  "STUB_PATIENCE=" + std::to_string(test::patience)});
    };
    auto result = MCP::call("agents", {{"x", 1}}, options);
    EXPECT_EQ(launches, 1);
    EXPECT_TRUE(result.ok) << result.text;
    EXPECT_EQ(json::parse(result.text), Json({{"tool", "agents"}, {"args", {{"x", 1}}}}));
    EXPECT_TRUE(stub.started());
}

// A started copy that has not said it is ready when the attempts are over is still starting, as on a
// loaded machine: the agent is told so rather than that access is off, and the next call finds it.
TEST(MCPLaunch, ACopyNotReadyWithinTheAttemptsIsStillStarting) {
    Stub stub;
    std::string socket = stub.dir / "control.sock";
    MCP::CallOptions options;
    options.socketPath = socket;
    options.attempts = 4;
    options.attemptDelay = 250ms;
    options.launch = [&] {
        return MCP::launchApplication(
            stub.path, {"PATH=/usr/bin:/bin", "STUB_RECORD=" + stub.record, "STUB_SOCKET=" + socket, "STUB_DELAY=4",
                        "STUB_PATIENCE=" + std::to_string(test::patience)});
    };
    auto first = MCP::call("status", Json::object(), options);
    EXPECT_FALSE(first.ok);
    EXPECT_EQ(first.text, "Vantory is still starting. Ask again in a few seconds.");
    ASSERT_TRUE(stub.started());

    options.attempts = int(test::patience * 4);
    options.launch = [] { return -1; };  // the copy already on its way is the one that answers
    auto again = MCP::call("status", Json::object(), options);
    EXPECT_TRUE(again.ok) << again.text;
    EXPECT_EQ(json::parse(again.text), Json({{"tool", "status"}, {"args", Json::object()}}));
}

// A program that cannot be run says so on the channel.
TEST(MCPLaunch, AProgramThatCannotBeRunIsReported) {
    test::TempDir dir;
    const std::string missing = dir / "vantory";
    EXPECT_EQ(test::reportOf(MCP::launchApplication(missing, {"PATH=/usr/bin"})),
              "Vantory could not be started: " + missing + " could not be run.\n");
}

// The application started for an agent says how its start went, and a copy that could never serve ends:
// one whose support folder can never be its own (it would take no lock, so every call would start one
// more) and one with no display to show it on.
TEST(MCPLaunch, TheStartedApplicationSaysHowItsStartWent) {
    test::AppHome home;
    home.seed({{"mcp", "true"}});
    const std::string marker = "HOME=" + home.dir.path();
    const std::string folder = home.support();
    ASSERT_TRUE(makeFolders(home.dir / "data"));
    auto start = [&](const std::vector<std::string>& more = {}) {
        return test::reportOf(MCP::launchApplication(VANTORY_EXECUTABLE, MCP::launchEnvironment(home.env("", "", more))));
    };

    ASSERT_EQ(::symlink((home.dir / "elsewhere").c_str(), folder.c_str()), 0);
    EXPECT_EQ(start(), MCP::refusedFolderText(folder, "it is a symbolic link to no folder") + "\n");
    EXPECT_TRUE(test::waitFor(test::patience, [&] { return test::copiesWith(marker).empty(); })) << "the copy is still running";
    ASSERT_EQ(::unlink(folder.c_str()), 0);

    EXPECT_EQ(start({"QT_QPA_PLATFORM="}),
              "Vantory could not be started: there is no display to show it on (neither DISPLAY nor WAYLAND_DISPLAY "
              "is set).\n");
    EXPECT_TRUE(test::waitFor(test::patience, [&] { return test::copiesWith(marker).empty(); })) << "the copy is still running";

    EXPECT_EQ(start(), "ready\n");
    EXPECT_TRUE(exists(folder + "/control.sock"));
    EXPECT_EQ(start(), "running\n");
    EXPECT_TRUE(test::waitFor(test::patience, [&] { return test::copiesWith(marker).size() == 1; })) << "the second copy stays";
    EXPECT_TRUE(test::stopCopies(marker));
}

}  // namespace
}  // namespace vt

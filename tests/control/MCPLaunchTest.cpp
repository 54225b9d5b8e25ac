// Starting the application from the --mcp mode, with a stub in place of the application: it writes down
// how it was started and, when asked, opens the control socket a second later and answers one request.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "base/Files.h"
#include "base/Json.h"
#include "control/MCP.h"
#include "control/MCPLaunch.h"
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
    'fds': {k: fds[k] for k in ('0', '1', '2') if k in fds},
    'other_fds': [v for k, v in fds.items() if k not in ('0', '1', '2') and not v.startswith('/proc/')],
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
    time.sleep(1)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(8)
    server.settimeout(20)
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
        if (!test::waitFor(20, [&] { return exists(record); })) return std::nullopt;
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

    bool launched = MCP::launchApplication(
        stub.path, MCP::launchEnvironment({"PATH=/usr/bin:/bin", "STUB_RECORD=" + stub.record, "VANTORY_SHOW=",
                                           "VANTORY_TEST_QUIT=Files", "VANTORY_DEBUG=1"}));

    EXPECT_EQ(::chdir(cwd), 0);
    ::close(leak[0]);
    ::close(leak[1]);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    std::signal(SIGUSR2, oldUsr2);

    ASSERT_TRUE(launched);
    auto record = stub.started();
    ASSERT_TRUE(record);
    const Json& r = *record;
    EXPECT_EQ(r.at("args"), Json::array());
    EXPECT_EQ(r.at("mark"), "1");
    // In a session of its own but not its leader, so it can never take a terminal; no child of ours.
    EXPECT_NE(r.at("session").get<pid_t>(), ::getsid(0));
    EXPECT_NE(r.at("session").get<pid_t>(), r.at("pid").get<pid_t>());
    EXPECT_NE(r.at("parent").get<pid_t>(), ::getpid());
    EXPECT_EQ(r.at("fds"), Json({{"0", "/dev/null"}, {"1", "/dev/null"}, {"2", "/dev/null"}}));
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
    int launches = 0;
    options.launch = [&] {
        ++launches;
        MCP::launchApplication(stub.path, {"PATH=/usr/bin:/bin", "STUB_RECORD=" + stub.record, "STUB_SOCKET=" + socket});
    };
    auto result = MCP::call("agents", {{"x", 1}}, options);
    EXPECT_EQ(launches, 1);
    EXPECT_TRUE(result.ok) << result.text;
    EXPECT_EQ(json::parse(result.text), Json({{"tool", "agents"}, {"args", {{"x", 1}}}}));
    EXPECT_TRUE(stub.started());
}

}  // namespace
}  // namespace vt

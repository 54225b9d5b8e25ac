// A tool call as the --mcp mode makes it, against a fake control server on a socket in a temporary folder.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <thread>

#include "base/Json.h"
#include "base/RunTool.h"
#include "base/SupportFolder.h"
#include "control/ControlSocket.h"
#include "control/FakeControlServer.h"
#include "control/LaunchReport.h"
#include "control/MCP.h"
#include "support/Services.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

using namespace std::chrono_literals;

// Options for a socket in `dir` that never start anything; `launches` counts what would have been started.
MCP::CallOptions optionsFor(const test::TempDir& dir, int* launches = nullptr) {
    MCP::CallOptions options;
    options.socketPath = dir / "control.sock";
    options.timeout = test::patienceSpan;
    options.attempts = 2;
    options.attemptDelay = 10ms;
    options.launch = [launches] {
        if (launches) ++*launches;
        return -1;
    };
    return options;
}

TEST(MCPCall, RepliesBecomeTheAgentsText) {
    struct Case {
        const char* what;
        std::string reply;  // what the server writes, all at once
        bool ok;
        std::string text;
    };
    const Case cases[] = {
        {"an object result, pretty and with its slashes", R"({"ok":true,"result":{"path":"/usr/bin/x"}})" "\n", true,
         "{\n  \"path\": \"/usr/bin/x\"\n}"},
        {"a list result", R"({"ok":true,"result":[1,2.5]})" "\n", true, "[\n  1,\n  2.5\n]"},
        {"no result", R"({"ok":true})" "\n", true, "null"},
        {"a text result is quoted and escaped", "{\"ok\":true,\"result\":\"Asked \\\"Files\\\" to quit\\n\"}\n", true,
         R"("Asked \"Files\" to quit\n")"},
        {"a number result keeps its form", R"({"ok":true,"result":12.3})" "\n", true, "12.3"},
        {"not ok without an error", R"({"ok":false})" "\n", false, "Something went wrong."},
        {"not ok with an error", R"({"ok":false,"error":"Unknown tool"})" "\n", false, "Unknown tool"},
        {"ok not a boolean, with an error", R"({"ok":"true","error":"odd"})" "\n", false, "odd"},
        {"ok not a boolean, no error", R"({"ok":1,"result":5})" "\n", false, "Something went wrong."},
        {"error not text", R"({"ok":false,"error":{"a":1}})" "\n", false, "Something went wrong."},
        {"a reply that is not an object", "[1]\n", false, "Vantory didn't answer."},
        {"a reply that is not JSON", "nope\n", false, "Vantory didn't answer."},
        {"a carriage return before the line feed", "{\"ok\":true,\"result\":1}\r\n", true, "1"},
        {"a reply without its line feed before the close", R"({"ok":true,"result":2})", true, "2"},
        {"the server closes without a reply", "", false, "Vantory didn't answer."},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        test::FakeControlServer server(dir / "control.sock", [&](const std::string&) { return test::replyWith(c.reply); });
        ASSERT_TRUE(server.ok());
        int launches = 0;
        auto result = MCP::call("status", Json::object(), optionsFor(dir, &launches));
        EXPECT_EQ(result.ok, c.ok) << c.what;
        EXPECT_EQ(result.text, c.text) << c.what;
        EXPECT_EQ(launches, 0) << c.what;
        EXPECT_EQ(server.connections(), 1) << c.what;
    }
}

TEST(MCPCall, SendsOneRequestLine) {
    test::TempDir dir;
    test::FakeControlServer server(dir / "control.sock", [](const std::string&) { return test::replyWith("{\"ok\":true}\n"); });
    Json args = {{"name", "Text Editor"}, {"path", "/a/b"}, {"deep", {{"x", Json::array({1, "é"})}}}};
    MCP::call("get_app", args, optionsFor(dir));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& line = requests[0];
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(json::parse(line), Json({{"tool", "get_app"}, {"args", args}}));
}

TEST(MCPCall, AReplyLongerThanOneReadInManyPieces) {
    std::string big(300000, 'x');
    for (size_t k = 0; k < big.size(); k += 997) big[k] = '/';
    std::string reply = R"({"ok":true,"result":{"text":")" + big + "\"}}\n";
    test::FakeAnswer answer;
    for (size_t at = 0; at < reply.size(); at += 50000) answer.pieces.push_back(reply.substr(at, 50000));
    answer.gap = 20ms;
    test::TempDir dir;
    test::FakeControlServer server(dir / "control.sock", [&](const std::string&) { return answer; });
    auto result = MCP::call("list_apps", Json::object(), optionsFor(dir));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.text, "{\n  \"text\": \"" + big + "\"\n}");
}

TEST(MCPCall, AServerThatNeverAnswersRunsIntoTheTimeout) {
    test::TempDir dir;
    test::FakeControlServer server(dir / "control.sock", [](const std::string&) { return test::FakeAnswer{{}, {}, true}; });
    auto options = optionsFor(dir);
    options.timeout = 300ms;
    auto result = MCP::call("history", {{"metric", "cpu"}}, options);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, "Vantory didn't answer.");
}

TEST(MCPCall, NothingListeningStartsTheApplicationOnceThenGivesUp) {
    test::TempDir dir;
    int launches = 0;
    auto options = optionsFor(dir, &launches);
    options.attempts = 5;
    auto result = MCP::call("status", Json::object(), options);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text,
              "Vantory isn't running, or AI agent access is off. Turn it on in Vantory › Settings › AI agents.");
    EXPECT_EQ(launches, 1);
}

// What a started copy says on its report channel reaches the agent at once, not after the attempts: why
// it cannot start, that it ended without a word, or that it serves while nothing answers (agent access
// is off).
TEST(MCPCall, AStartedCopysWordIsHeardAtOnce) {
    struct Case {
        const char* what;
        std::string word;  // written on the channel before it is closed; "" writes nothing
        std::string text;
    };
    const Case cases[] = {
        {"why it cannot start", "Vantory could not be started: no room.\n", "Vantory could not be started: no room."},
        {"nothing, and it ended", "", std::string(launchReport::ended)},
        {"that it serves", "ready\n", std::string(MCP::kNotRunning)},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        auto options = optionsFor(dir);
        options.attemptDelay = 250ms;
        options.attempts = 2 * test::patienceMs / 250;  // twice the shared patience, were they all made
        options.launch = [&] {
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
            (void)!::write(pair[1], c.word.data(), c.word.size());
            ::close(pair[1]);
            return pair[0];
        };
        const auto began = std::chrono::steady_clock::now();
        auto result = MCP::call("status", Json::object(), options);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.text, c.text) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - began, test::patienceSpan) << c.what;
    }
}

// A started copy that keeps its channel open without a word through every attempt is still starting; only
// its word that it serves says that agent access is off.
TEST(MCPCall, ACopyThatHasSaidNothingIsStillStarting) {
    test::TempDir dir;
    int silent[2] = {-1, -1};
    auto options = optionsFor(dir);
    options.attempts = 3;
    options.launch = [&] {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, silent) != 0) return -1;
        return silent[0];
    };
    auto result = MCP::call("status", Json::object(), options);
    ::close(silent[1]);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, MCP::kStillStarting);
}

// A support folder that can never be the app's own is named at once, and nothing is started there.
TEST(MCPCall, ARefusedFolderIsNamedAndNothingIsStarted) {
    test::TempDir dir;
    ASSERT_EQ(::mkdir((dir / "shared").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((dir / "shared").c_str(), 0777), 0);
    ASSERT_EQ(::symlink((dir / "shared").c_str(), (dir / "linked").c_str()), 0);
    int launches = 0;
    auto options = optionsFor(dir, &launches);
    options.socketPath = dir / "linked/control.sock";
    auto result = MCP::call("status", Json::object(), options);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, "Vantory can't use its folder " + (dir / "linked") +
                               ": it is a symbolic link to a folder other users can write to.");
    EXPECT_EQ(launches, 0);
}

// Something that is no socket in the socket's place is named to the agent at once: starting the app
// would not make it answer there, and it is not the app's to remove.
TEST(MCPCall, SomethingInTheSocketsPlaceIsNamedAndNothingIsStarted) {
    test::TempDir dir;
    int launches = 0;
    auto options = optionsFor(dir, &launches);
    ASSERT_EQ(::mkfifo(options.socketPath.c_str(), 0600), 0);
    auto result = MCP::call("status", Json::object(), options);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, MCP::occupiedText(options.socketPath));
    EXPECT_NE(result.text.find(options.socketPath + " isn't its socket"), std::string::npos) << result.text;
    EXPECT_EQ(launches, 0);
}

// A copy found running that did not run the request because it is quitting (it says so, or goes with the
// request unread, which resets the connection) leaves the call to a copy started after it, asked once.
// A copy the call started itself is not started again.
TEST(MCPCall, ACopyQuittingUnderTheCallLeavesItToTheCopyStartedAfterIt) {
    const std::string quitting = R"({"ok":false,"error":"Vantory is quitting.","quitting":true})" "\n";
    enum class Found { quitting, goneUnread, nothing };
    struct Case {
        const char* what;
        Found found;            // how the copy found running meets the call
        std::string afterward;  // what the copy started for it answers
        bool ok;
        std::string text;
    };
    const Case cases[] = {
        {"it says it is quitting", Found::quitting, "{\"ok\":true,\"result\":7}\n", true, "7"},
        {"it goes with the request unread", Found::goneUnread, "{\"ok\":true,\"result\":7}\n", true, "7"},
        {"the copy started after it quits too", Found::quitting, quitting, false, "Vantory is quitting."},
        {"nothing ran, and the copy started quits", Found::nothing, quitting, false, "Vantory is quitting."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string path = dir / "control.sock";
        std::optional<test::FakeControlServer> running, started;
        std::thread unread;
        if (c.found == Found::quitting) {
            running.emplace(path, [&](const std::string&) { return test::replyWith(quitting); });
        } else if (c.found == Found::goneUnread) {
            // Accepts, and once the request is in, goes without reading it.
            const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = *ControlSocket::address(path);
            ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(::listen(listening, 8), 0);
            unread = std::thread([listening] {
                const int peer = ::accept(listening, nullptr, nullptr);
                int queued = 0;
                test::waitFor(test::patience, [&] { return ::ioctl(peer, FIONREAD, &queued) == 0 && queued > 0; });
                ::close(peer);
                ::close(listening);
            });
        }
        int launches = 0;
        auto options = optionsFor(dir);
        options.launch = [&] {
            ++launches;
            if (unread.joinable()) unread.join();
            running.reset();
            started.emplace(path, [&](const std::string&) { return test::replyWith(c.afterward); });
            return -1;
        };
        const auto result = MCP::call("status", Json::object(), options);
        if (unread.joinable()) unread.join();
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(launches, 1);
        ASSERT_TRUE(started);
        EXPECT_EQ(started->requests(), std::vector<std::string>{"{\"args\":{},\"tool\":\"status\"}\n"});
    }
}

TEST(MCPCall, ArgumentsTooDeepAreABadRequestAndReachNothing) {
    test::TempDir dir;
    test::FakeControlServer server(dir / "control.sock", [](const std::string&) { return test::replyWith("{\"ok\":true}\n"); });
    auto nest = [](int levels) {
        Json v = 1;
        for (int k = 0; k < levels; ++k) v = Json::array({v});
        return v;
    };
    int launches = 0;
    auto deep = MCP::call("status", {{"a", nest(64)}}, optionsFor(dir, &launches));
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.text, "Bad request");
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(launches, 0);
    EXPECT_TRUE(MCP::call("status", {{"a", nest(62)}}, optionsFor(dir)).ok);
}

TEST(ControlSocket, PathLivesInTheSupportFolder) {
    test::TempDir dir;
    test::ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
    EXPECT_EQ(ControlSocket::path(), dir / "Vantory/control.sock");
}

TEST(ControlSocket, APathThatDoesNotFitIsRefusedNotCut) {
    test::TempDir dir;
    // The longest path that fits sun_path with its zero byte, and one byte more.
    std::string folder = dir / "f";
    ASSERT_LT(folder.size(), 100u);
    ASSERT_TRUE(makeFolders(folder));
    std::string fits = folder + "/" + std::string(107 - folder.size() - 1, 's');
    ASSERT_EQ(fits.size(), 107u);
    EXPECT_TRUE(ControlSocket::address(fits));
    EXPECT_FALSE(ControlSocket::address(fits + "x"));
    EXPECT_FALSE(ControlSocket::address(""));

    test::FakeControlServer server(fits, [](const std::string&) { return test::replyWith("{\"ok\":true}\n"); });
    ASSERT_TRUE(server.ok());
    int fd = ControlSocket::connect(1s, fits);
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
    // Cut to its first 107 bytes the longer path would reach this server; it must not.
    EXPECT_EQ(ControlSocket::connect(1s, fits + "x"), -1);
}

// A listener of another user in place of the application: only a root test run can make one.
TEST(ControlSocket, AListenerOfAnotherUserIsNotTrusted) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    std::string path = dir / "control.sock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        auto addr = ControlSocket::address(path);
        if (fd < 0 || !addr || ::bind(fd, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) != 0 ||
            ::listen(fd, 8) != 0)
            ::_exit(1);
        (void)!::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    bool listening = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    int fd = listening ? ControlSocket::connect(1s, path) : -1;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(listening);
    EXPECT_EQ(fd, -1);
}

TEST(MCPClaudeCommand, PastesIntoAShellAsOneArgument) {
    test::TempDir dir;
    // A stand-in for Claude Code that prints the arguments it was given, one per line.
    std::string claude = dir.write("bin/claude", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
    ASSERT_EQ(::chmod(claude.c_str(), 0755), 0);
    const std::string paths[] = {
        "/usr/bin/vantory",
        "/home/sam/My Apps/vantory",
        "/opt/say \"hi\"/vantory",
        "/opt/$HOME/vantory",
        "/opt/`id`/$(id)/vantory",
        "/opt/back\\slash/vantory",
        "/opt/it's/vantory",
    };
    for (const auto& path : paths) {
        std::string command = MCP::claudeCommand(path);
        EXPECT_EQ(command.rfind("claude mcp add vantory -- \"", 0), 0u) << command;
        ToolOptions options;
        options.deadline = test::patienceSpan;
        options.environment = std::vector<std::string>{"PATH=" + dir.path() + "/bin:/usr/bin:/bin"};
        auto r = runTool("/bin/sh", {"-c", command}, options);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->exitStatus, 0);
        EXPECT_EQ(r->out, "mcp\nadd\nvantory\n--\n" + path + "\n--mcp\n") << command;
    }
}

}  // namespace
}  // namespace vt

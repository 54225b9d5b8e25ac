// `vantory --mcp` as a process: only protocol lines on standard output, status 0 at the end of input or
// when its output is gone, tool calls reaching the control socket of the home it runs in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "agents/TempHome.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/RunTool.h"
#include "base/SupportFolder.h"
#include "control/FakeControlServer.h"
#include "support/Services.h"

namespace vt {
namespace {

using namespace std::chrono_literals;

ToolResult runMCP(const std::string& input) {
    ToolOptions options;
    options.input = input;
    options.deadline = test::patienceSpan;
    auto r = runTool(VANTORY_EXECUTABLE, {"--mcp"}, options);
    EXPECT_TRUE(r);
    return r.value_or(ToolResult{});
}

TEST(MCPMode, EndsWithStatusZeroAtTheEndOfInput) {
    test::TempHome home;
    for (const std::string input : {"", "\n\n", "not json\n", "{\"method\":\"ping\"}\n"}) {
        auto r = runMCP(input);
        EXPECT_EQ(r.exitStatus, 0) << input;
        EXPECT_EQ(r.out, "") << input;
        EXPECT_EQ(r.err, "") << input;
    }
}

TEST(MCPMode, AnswersEachRequestOnItsOwnLineAndCallsTheApplication) {
    test::TempHome home;
    ASSERT_TRUE(ensureSupportFolder());
    test::FakeControlServer server(home.support() + "/control.sock", [](const std::string& request) {
        auto r = json::parse(request);
        return test::replyWith(json::dump(Json{{"ok", true}, {"result", {{"asked", r ? r->at("tool") : Json()}}}}) + "\n");
    });
    ASSERT_TRUE(server.ok());
    auto r = runMCP(
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2025-03-26\"}}\n"
        "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
        "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"status\"}}\n"
        "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\"}");
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    auto lines = split(r.out, '\n');
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[3], "");
    auto init = json::parse(lines[0]), called = json::parse(lines[1]), ping = json::parse(lines[2]);
    ASSERT_TRUE(init && called && ping) << r.out;
    EXPECT_EQ(init->at("result").at("protocolVersion"), "2025-03-26");
    EXPECT_EQ(called->at("id"), 2);
    EXPECT_EQ(called->at("result").at("isError"), false);
    EXPECT_EQ(json::parse(called->at("result").at("content")[0].at("text").get<std::string>()),
              Json({{"asked", "status"}}));
    EXPECT_EQ(*ping, Json({{"jsonrpc", "2.0"}, {"id", 3}, {"result", Json::object()}}));
    EXPECT_EQ(server.requests().size(), 1u);
}

// `vantory --mcp` in a child process on two pipes, as an agent starts it: the test writes its input to
// `input` and reads its output from `output`.
struct MCPChild {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
};

MCPChild startMCP() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return {};
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return {};
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::execl(VANTORY_EXECUTABLE, VANTORY_EXECUTABLE, "--mcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    return {child, in[1], out[0]};
}

TEST(MCPMode, EndsWithStatusZeroWhenItsOutputIsGone) {
    test::TempHome home;
    MCPChild child = startMCP();
    ASSERT_GT(child.pid, 0);
    ::close(child.output);  // the agent has gone; its end of our input stays open
    std::string ping = "{\"id\":1,\"method\":\"ping\"}\n";
    ASSERT_EQ(::write(child.input, ping.data(), ping.size()), static_cast<ssize_t>(ping.size()));
    int status = 0;
    bool ended = test::waitFor(test::patience, [&] { return ::waitpid(child.pid, &status, WNOHANG) == child.pid; });
    if (!ended) {
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, &status, 0);
    }
    ::close(child.input);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The peak resident size of a running process, in bytes, from its status file.
uint64_t peakResident(pid_t pid) {
    std::string status = readFile("/proc/" + std::to_string(pid) + "/status").value_or("");
    size_t at = status.find("VmHWM:");
    if (at == std::string::npos) return 0;
    return std::strtoull(status.c_str() + at + 6, nullptr, 10) * 1024;
}

TEST(MCPMode, AnEndlessLineIsDroppedAsItComesWithoutBeingKept) {
    test::TempHome home;
    MCPChild child = startMCP();
    ASSERT_GT(child.pid, 0);
    // 256 MiB of NUL bytes in one line, then a request that must still be answered.
    const std::string block(size_t{1} << 20, '\0');
    bool written = true;
    for (int i = 0; i < 256 && written; ++i)
        written = ::write(child.input, block.data(), block.size()) == ssize_t(block.size());
    const std::string ping = "\n{\"id\":1,\"method\":\"ping\"}\n";
    written = written && ::write(child.input, ping.data(), ping.size()) == ssize_t(ping.size());
    EXPECT_TRUE(written);
    std::string reply;
    char chunk[4096];
    while (reply.find('\n') == std::string::npos) {
        ssize_t n = ::read(child.output, chunk, sizeof chunk);
        if (n <= 0) break;
        reply.append(chunk, size_t(n));
    }
    const uint64_t peak = peakResident(child.pid);
    ::close(child.input);
    ::close(child.output);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    EXPECT_EQ(json::parse(reply), Json({{"jsonrpc", "2.0"}, {"id", 1}, {"result", Json::object()}})) << reply;
    EXPECT_GT(peak, 0u);
    EXPECT_LT(peak, uint64_t{64} << 20) << "peak resident size " << (peak >> 20) << " MiB";
}

}  // namespace
}  // namespace vt

// The built program and its support folder as people meet them: a copy run as root with a person's HOME
// kept changes nothing of theirs.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Files.h"
#include "base/Json.h"
#include "base/RunTool.h"
#include "base/SupportFolder.h"
#include "control/Copies.h"
#include "history/HistoryStore.h"
#include "support/AppHome.h"

namespace vt {
namespace {

using namespace std::chrono_literals;

const std::string kExecutable = VANTORY_EXECUTABLE;

// Everything under `root` as it stands: each entry's owner, mode, size, time of change and, for a file,
// its text.
std::map<std::string, std::string> treeOf(const std::string& root) {
    std::map<std::string, std::string> out;
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        const std::string path = pending.back();
        pending.pop_back();
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0) continue;
        char line[160];
        std::snprintf(line, sizeof line, "%u:%u %o %lld %lld.%09ld", st.st_uid, st.st_gid, st.st_mode,
                      static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
        out[path] = std::string(line) + (S_ISREG(st.st_mode) ? " " + readFile(path).value_or("?") : "");
        if (S_ISDIR(st.st_mode))
            for (const std::string& name : listDir(path)) pending.push_back(path + "/" + name);
    }
    return out;
}

// What `vantory --mcp` answers a status call with `environment`: whether it is an error, and its text.
std::pair<bool, std::string> statusCall(std::vector<std::string> environment) {
    ToolOptions options;
    options.deadline = std::chrono::milliseconds(test::patienceMs);
    environment.push_back("PATH=/usr/bin:/bin");
    options.environment = std::move(environment);
    options.input =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"status"}})" "\n";
    auto r = runTool(kExecutable, {"--mcp"}, options);
    if (!r) return {true, "not started"};
    const auto lines = split(r->out, '\n');
    const auto called = lines.size() > 1 ? json::parse(lines[1]) : std::nullopt;
    if (!called || !called->contains("result")) return {true, r->out + r->err};
    const Json& result = called->at("result");
    return {result.value("isError", true), result.at("content")[0].value("text", "")};
}

// Run as root with a person's HOME kept (sudo -E), the program, its status line and an agent's call
// change nothing under that HOME: the program says why and ends, the agent is told why, and no copy stays.
TEST(SupportFolderLive, ACopyRunForAnotherUserChangesNothingOfTheirs) {
    if (::geteuid() != 0) GTEST_SKIP() << "running as another user than the home's owner needs root";
    for (bool supportFolder : {true, false}) {
        SCOPED_TRACE(supportFolder ? "the person's support folder made" : "no support folder yet");
        test::TempDir person, own;
        const std::string home = person.path(), support = home + "/.local/share/Vantory";
        person.write(".config/Vantory/Vantory.conf", "[General]\nmcp=true\nretentionDays=30\n");
        if (supportFolder) {
            ASSERT_TRUE(makeFolders(support, 0700));
            { HistoryStore made(support); }
        }
        for (const auto& [path, _] : treeOf(home)) ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0) << path;
        const auto before = treeOf(home);
        const std::vector<std::string> environment{"HOME=" + home, "XDG_RUNTIME_DIR=" + own.path(),
                                                   "QT_QPA_PLATFORM=offscreen", "DISPLAY=",
                                                   "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (own / "no-bus")};
        ToolOptions options;
        options.deadline = std::chrono::milliseconds(test::patienceMs);
        options.environment = environment;
        const std::string why = "Vantory can't use the home folder " + home + ": it belongs to another user.";
        auto app = runTool(kExecutable, {}, options);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->exitStatus, 1);
        EXPECT_EQ(app->err, "vantory: " + why + "\n");

        options.input = readFile(test::fixture("agents/statusline/input.json")).value_or("");
        auto statusLine = runTool(kExecutable, {"--statusline"}, options);
        ASSERT_TRUE(statusLine);
        EXPECT_EQ(statusLine->exitStatus, 0);

        // Where the person's support folder stands, the call is refused before a copy is started; where it
        // does not, the copy started says why.
        const auto [isError, text] = statusCall(environment);
        EXPECT_TRUE(isError);
        EXPECT_EQ(text, supportFolder ? refusedFolderText(support, "it belongs to another user") : why);
        EXPECT_TRUE(test::waitFor(test::patience, [&] { return test::copiesWith("HOME=" + home).empty(); }));
        EXPECT_EQ(treeOf(home), before);
    }
}

}  // namespace
}  // namespace vt

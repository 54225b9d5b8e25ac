// The running application's control socket end to end, headless: the real sampler, history, agents
// monitor and application state behind the real server, asked by a plain socket client as an agent's
// launcher asks it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <set>

#include <sys/stat.h>

#include <filesystem>

#include "Harness.h"
#include "Peer.h"
#include "ViaMCP.h"
#include "base/LocalDay.h"
#include "base/PlatformWords.h"
#include "base/RunTool.h"
#include "sampler/LiveProcess.h"
#include "support/StandInCodex.h"

namespace vt {
namespace {

using test::Peer;
using test::viaMCP;

std::set<std::string> keys(const Json& object) {
    std::set<std::string> out;
    for (const auto& [key, value] : object.items()) out.insert(key);
    return out;
}

const std::set<std::string> kAppKeys{"name",           "impact",           "cpu_percent_of_one_core",
                                     "memory",         "memory_bytes",     "energy_watts",
                                     "disk_read_per_s", "disk_write_per_s", "network_per_s",
                                     "gpu_percent",    "processes",        "uses_most",
                                     "macos_system"};

std::set<std::string> withKey(std::set<std::string> set, std::string key) {
    set.insert(std::move(key));
    return set;
}

// The result of one request that must succeed.
Json result(Peer& peer, const Json& request) {
    Json reply = peer.ask(request, 30);
    EXPECT_EQ(reply.value("ok", false), true) << request << " → " << reply;
    return reply.value("result", Json());
}

TEST(ControlHarness, AnswersEveryToolFromTheLiveState) {
    test::Harness app;
    ASSERT_TRUE(app.ready) << readFile(app.output).value_or("");
    Peer peer(app.socket());
    ASSERT_TRUE(peer.connected());

    // The harness is ready once its first sample is in.
    Json status = result(peer, {{"tool", "status"}});
    EXPECT_EQ(keys(status),
              (std::set<std::string>{"summary", "cpu_percent", "cores", "load_average", "memory_used", "memory_total",
                                     "memory_pressure", "swap_used", "gpu_percent", "disk_read", "disk_write",
                                     "startup_disk_free", "network_down", "network_up", "network_interface",
                                     "battery", "temperatures_c", "fans_rpm", "power_watts", "busiest_apps"}));
    EXPECT_EQ(status.value("cores", 0), ::sysconf(_SC_NPROCESSORS_ONLN));

    Json apps = result(peer, {{"tool", "list_apps"}, {"args", {{"sort", "memory"}, {"limit", 100}}}});
    ASSERT_TRUE(apps.is_array());
    ASSERT_FALSE(apps.empty());
    for (const Json& a : apps) EXPECT_EQ(keys(a), kAppKeys) << a;
    for (size_t i = 1; i < apps.size(); ++i)
        EXPECT_GE(apps[i - 1].value("memory_bytes", 0ull), apps[i].value("memory_bytes", 0ull));

    // The harness is one of the apps sampled; it may not be offered a quit, since it is this program.
    const std::string self = std::to_string(app.process->pid());
    std::optional<std::string> ours;
    std::multiset<std::string> names;
    for (const Json& a : apps) names.insert(a.value("name", ""));
    for (const Json& a : apps) {
        // A name two rows share (a person's program and the system's of that name) names neither.
        if (names.count(a.value("name", "")) > 1) continue;
        Json detail = result(peer, {{"tool", "get_app"}, {"args", {{"name", a.at("name")}}}});
        EXPECT_EQ(keys(detail), withKey(kAppKeys, "process_list"));
        for (const Json& p : detail.value("process_list", Json::array())) {
            EXPECT_EQ(keys(p), (std::set<std::string>{"pid", "name", "cpu_percent", "memory", "energy_watts"}));
            if (std::to_string(p.value("pid", 0)) == self && detail.at("name") == a.at("name")) ours = a.at("name");
        }
    }
    ASSERT_TRUE(ours) << apps;
    EXPECT_EQ(peer.ask({{"tool", "quit_app"}, {"args", {{"name", *ours}}}}),
              (Json{{"ok", false},
                    {"error", *ours + " can't be quit from Vantory (it belongs to " + std::string(platform::system) +
                                  " or another user)."}}));
    EXPECT_EQ(peer.ask({{"tool", "quit_app"}, {"args", {{"name", ""}}}}).value("error", ""),
              "No running app matches that name. Use list_apps.");

    Json history = result(peer, {{"tool", "history"}, {"args", {{"metric", "cpu"}, {"span", "1h"}}}});
    EXPECT_EQ(keys(history),
              (std::set<std::string>{"metric", "span", "points", "average", "peak", "top_apps", "series"}));
    EXPECT_EQ(history.value("metric", ""), "cpu");

    // A home without Claude Code's status line: its plan is not connected.
    Json agents = result(peer, {{"tool", "agents"}});
    EXPECT_EQ(keys(agents), (std::set<std::string>{"claude_code", "codex"}));
    for (const char* tool : {"claude_code", "codex"})
        EXPECT_EQ(keys(agents.value(tool, Json::object())),
                  (std::set<std::string>{"plan", "today_fresh_tokens", "sessions"}));
    EXPECT_EQ(agents.at("claude_code").at("plan"), "not connected (Vantory › Coding agents › Connect Claude Code)");

    EXPECT_TRUE(result(peer, {{"tool", "alerts"}}).is_array());
    EXPECT_EQ(peer.ask({{"tool", "nope"}}), (Json{{"ok", false}, {"error", "Unknown tool nope."}}));

    // Stopped as the application stops: the socket goes with it.
    app.process->stop();
    EXPECT_FALSE(exists(app.socket()));
}

// Programs whose names hold an escape sequence and a right-to-left override, busy so that they lead
// the list by CPU: each is found by the name the list gives, and by the name it runs under.
TEST(ControlHarness, FindsAnAppByTheNameTheListGave) {
    test::TempDir dir;
    const std::vector<std::string> names = {"\x1b[1mscript name", "safe\u202Egpj.exe"};
    std::vector<std::unique_ptr<test::LiveProcess>> running;
    for (const std::string& name : names) {
        const std::string path = dir / name;
        std::filesystem::copy_file("/bin/sh", path);
        ::chmod(path.c_str(), 0755);
        // Below a shell, which keeps it from joining this test's own row.
        running.push_back(std::make_unique<test::LiveProcess>(
            std::vector<std::string>{"/bin/sh", "-c", "\"$0\" -c 'while :; do :; done'; :", path}, dir.path()));
    }
    test::Harness app;
    ASSERT_TRUE(app.ready) << readFile(app.output).value_or("");
    Peer peer(app.socket());
    ASSERT_TRUE(peer.connected());

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string fragment = name.substr(name.size() - 4);
        std::optional<std::string> listed;
        ASSERT_TRUE(test::waitFor(20, [&] {
            for (const Json& a : result(peer, {{"tool", "list_apps"}, {"args", {{"sort", "cpu"}, {"limit", 100}}}}))
                if (a.value("name", "").find(fragment) != std::string::npos) listed = a.value("name", "");
            return listed.has_value();
        })) << "never listed";
        for (const std::string& asked : {*listed, name}) {
            Json detail = peer.ask({{"tool", "get_app"}, {"args", {{"name", asked}}}});
            ASSERT_EQ(detail.value("ok", false), true) << asked << " → " << detail;
            EXPECT_NE(detail.at("result").value("name", "").find(fragment), std::string::npos) << asked;
        }
        // Whether it may be quit is the state's answer; it is found either way.
        Json quit = peer.ask({{"tool", "quit_app"}, {"args", {{"name", *listed}}}});
        EXPECT_NE(quit.value("error", ""), "No running app matches that name. Use list_apps.") << quit;
    }
}

// Programs whose names a local process chose to break a line, hide a control sequence, or look like
// another's: an agent gets each as the window shows it, in every answer, finds each by the name it runs
// under, and hears so when a name could be either of two that show alike.
TEST(ControlHarness, AnAgentGetsTheShownNameInEveryAnswer) {
    test::TempDir dir;
    struct Program {
        std::string name, shown;
    };
    const std::vector<Program> programs = {
        {"line1\nline2", "line1 line2"}, {"\x1b]0;title\x07", " ]0;title "}, {"s5 tab", "s5 tab"}, {"s5\ttab", "s5 tab"}};
    std::vector<std::unique_ptr<test::LiveProcess>> running;
    for (const Program& p : programs) {
        const std::string path = dir / p.name;
        std::filesystem::copy_file("/bin/sleep", path);
        ::chmod(path.c_str(), 0755);
        // Below a shell, which keeps it from joining this test's own row.
        running.push_back(std::make_unique<test::LiveProcess>(
            std::vector<std::string>{"/bin/sh", "-c", "\"$0\" 600; :", path}, dir.path()));
    }
    test::Harness app;
    ASSERT_TRUE(app.ready) << readFile(app.output).value_or("");

    auto listed = [&] {
        auto [error, text] = viaMCP({{"list_apps", {{"limit", 100}}}})[0];
        std::vector<std::string> names;
        for (const Json& a : json::parse(text).value_or(Json::array())) names.push_back(a.value("name", ""));
        return names;
    };
    std::vector<std::string> names;
    ASSERT_TRUE(test::waitFor(test::patience, [&] {
        names = listed();
        return std::count(names.begin(), names.end(), "s5 tab") == 2;
    })) << "never listed";
    for (const Program& p : programs) {
        EXPECT_NE(std::find(names.begin(), names.end(), p.shown), names.end()) << p.shown;
        if (p.name != p.shown) {
            EXPECT_EQ(std::find(names.begin(), names.end(), p.name), names.end()) << p.shown;
        }
    }

    std::vector<std::pair<std::string, Json>> calls;
    for (const Program& p : programs) calls.push_back({"get_app", {{"name", p.name}}});
    calls.push_back({"get_app", {{"name", "s5"}}});
    calls.push_back({"quit_app", {{"name", "line1\nline2"}}});
    auto answers = viaMCP(calls);
    std::set<int> pids;
    for (size_t i = 0; i < programs.size(); ++i) {
        SCOPED_TRACE(programs[i].shown);
        ASSERT_FALSE(answers[i].first) << answers[i].second;
        Json detail = json::parse(answers[i].second).value_or(Json::object());
        EXPECT_EQ(detail.value("name", ""), programs[i].shown);
        const Json list = detail.value("process_list", Json::array());
        ASSERT_EQ(list.size(), 1u) << detail;
        EXPECT_EQ(list[0].value("name", ""), programs[i].shown);
        pids.insert(list[0].value("pid", 0));
    }
    EXPECT_EQ(pids.size(), programs.size()) << "the two that show alike are each reached";
    EXPECT_EQ(answers[4], (std::pair<bool, std::string>{
                              true, "More than one running app is named s5 tab, so Vantory can't tell which one is meant."}));
    // The person is asked (the answer is a JSON text), or the program may not be quit: either names it as shown.
    const auto& [refused, quit] = answers[5];
    if (refused) {
        EXPECT_TRUE(quit.starts_with("line1 line2 can't be quit from Vantory")) << quit;
    } else {
        EXPECT_EQ(json::parse(quit), Json("Asked the person in Vantory's window whether to quit line1 line2. Nothing "
                                          "has quit yet; it quits only if they confirm."));
    }
}

// The agents tool, asked through `vantory --mcp`, of a project folder where two Codex runs have ended and
// one is under way, holding its rollout open: one live session, the two others earlier ones.
TEST(ControlHarness, AnAgentSeesOnlyTheCodexRunUnderWayLive) {
    test::Harness app;
    ASSERT_TRUE(app.ready) << readFile(app.output).value_or("");
    char real[PATH_MAX];
    ASSERT_TRUE(::realpath(app.home.dir.path().c_str(), real));
    const std::string folder = std::string(real) + "/app";
    const auto now = std::chrono::system_clock::now();
    const std::string day = app.home.dir / (".codex/sessions/" + dateText(localDate(now), '/') + "/");
    ASSERT_TRUE(makeFolders(folder) && makeFolders(day));
    // Within today, or they would be no cards at all.
    auto ago = [&](int seconds) { return std::max(now - std::chrono::seconds(seconds), startOfLocalDay(now)); };
    for (int i : {1, 2})
        std::ofstream(day + "rollout-ended-" + std::to_string(i) + ".jsonl")
            << test::rolloutLine(ago(40 - 10 * i), "ended-" + std::to_string(i), folder);
    std::ofstream(day + "rollout-under-way.jsonl") << test::rolloutLine(now, "under-way", folder);
    test::CodexRun run(folder, "exec 3>>\"$1\"\nsleep 600 & wait\n", {day + "rollout-under-way.jsonl"});

    std::vector<bool> live;
    ASSERT_TRUE(test::waitFor(test::patience, [&] {
        live.clear();
        auto [error, text] = viaMCP({{"agents", Json::object()}})[0];
        for (const Json& s : json::parse(text).value_or(Json::object()).value("codex", Json::object()).value("sessions", Json::array()))
            // Codex runs of other tests, in folders of their own, run on this machine too.
            if (s.value("folder", "") == folder) live.push_back(s.value("live", false));
        return std::count(live.begin(), live.end(), true) > 0;
    })) << "the run was never seen";
    EXPECT_EQ(live, (std::vector<bool>{true, false, false}));
}

}  // namespace
}  // namespace vt

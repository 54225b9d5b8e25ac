// The running application's control socket end to end, headless: the real sampler, history, agents
// monitor and application state behind the real server, asked by a plain socket client as an agent's
// launcher asks it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <map>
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
#include "sampler/TestCgroups.h"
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

const std::set<std::string> kAppKeys{"name",           "id",               "impact",  "cpu_percent_of_one_core",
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
    Json reply = peer.ask(request);
    EXPECT_EQ(reply.value("ok", false), true) << request << " → " << reply;
    return reply.value("result", Json());
}

// A session's folder in the agents tool's answer: null where it could not be read, as of a Codex run of
// another test on this machine that is ending.
std::string folderOf(const Json& session) {
    const Json folder = session.value("folder", Json());
    return folder.is_string() ? folder.get<std::string>() : std::string();
}

// A mark of this run that names of its programs carry, so that no other process of the machine has them.
std::string runTag() { return "vt" + std::to_string(::getpid()); }

// Runs a copy of `program` named `name` in `dir` with `arguments` (shell words), below a shell in a
// terminal of its own, as from a terminal window: the shell keeps it from joining this test's own row, and
// the terminal makes it the person's work whoever runs the test.
std::unique_ptr<test::LiveProcess> runAs(const test::TempDir& dir, const std::string& name, const char* program,
                                         const std::string& arguments) {
    const std::string path = dir / name;
    std::filesystem::copy_file(program, path);
    ::chmod(path.c_str(), 0755);
    return std::make_unique<test::LiveProcess>(
        std::vector<std::string>{"/bin/sh", "-c", "\"$0\" " + arguments + "; :", path}, dir.path(), false, "", true);
}

// Every tool, answered from the live state of this machine. Of the apps of the machine it only lists
// what runs (other people's programs may be named alike, or be gone by the next question); it asks only
// about programs of its own.
TEST(ControlHarness, AnswersEveryToolFromTheLiveState) {
    test::TempDir dir;
    const std::string tag = runTag() + "-";
    const std::vector<std::string> own = {tag + "one", tag + "two"};
    std::vector<std::unique_ptr<test::LiveProcess>> running;
    for (const std::string& name : own) running.push_back(runAs(dir, name, "/bin/sleep", "600"));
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
                                     "battery", "temperatures_c", "fans_rpm", "power_watts", "busiest_apps",
                                     "not_recording"}));
    EXPECT_EQ(status.value("cores", 0), ::sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_TRUE(status["not_recording"].is_null()) << "recording";

    Json apps = result(peer, {{"tool", "list_apps"}, {"args", {{"sort", "memory"}, {"limit", 100}}}});
    ASSERT_TRUE(apps.is_array());
    ASSERT_FALSE(apps.empty());
    for (const Json& a : apps) EXPECT_EQ(keys(a), kAppKeys) << a;
    for (size_t i = 1; i < apps.size(); ++i)
        EXPECT_GE(apps[i - 1].value("memory_bytes", 0ull), apps[i].value("memory_bytes", 0ull));

    // Each of its programs in detail, found by its name and again by the id the answer gives; a quit of it
    // asks the person.
    for (const std::string& name : own) {
        SCOPED_TRACE(name);
        Json detail;
        ASSERT_TRUE(test::waitFor(test::patience, [&] {
            detail = peer.ask({{"tool", "get_app"}, {"args", {{"name", name}}}});
            return detail.value("ok", false);
        })) << detail;
        detail = detail.at("result");
        EXPECT_EQ(keys(detail), withKey(kAppKeys, "process_list"));
        EXPECT_EQ(detail.value("name", ""), name);
        const Json list = detail.value("process_list", Json::array());
        ASSERT_EQ(list.size(), 1u) << detail;
        EXPECT_EQ(keys(list[0]), (std::set<std::string>{"pid", "name", "cpu_percent", "memory", "energy_watts"}));
        EXPECT_EQ(list[0].value("name", ""), name);
        const std::string id = detail.value("id", "");
        EXPECT_EQ(result(peer, {{"tool", "get_app"}, {"args", {{"name", id}}}}).value("process_list", Json()), list);
        EXPECT_EQ(result(peer, {{"tool", "quit_app"}, {"args", {{"name", id}}}}),
                  "Asked the person in Vantory's window whether to quit " + name +
                      ". Nothing has quit yet; it quits only if they confirm.");
    }
    // A part of both names picks neither.
    const std::string both = peer.ask({{"tool", "get_app"}, {"args", {{"name", tag}}}}).value("error", "");
    EXPECT_TRUE(both.starts_with("More than one running app fits \"" + tag + "\", so Vantory can't tell which one"))
        << both;
    for (const std::string& name : own) EXPECT_NE(both.find(name), std::string::npos) << both;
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
        ASSERT_TRUE(test::waitFor(test::patience, [&] {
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

    std::vector<std::string> names, twins;  // the listed names, and the ids of the two that show as "s5 tab"
    ASSERT_TRUE(test::waitFor(test::patience, [&] {
        auto [error, text] = viaMCP({{"list_apps", {{"limit", 100}}}})[0];
        names.clear();
        twins.clear();
        for (const Json& a : json::parse(text).value_or(Json::array())) {
            names.push_back(a.value("name", ""));
            if (names.back() == "s5 tab") twins.push_back(a.value("id", ""));
        }
        return twins.size() == 2;
    })) << "never listed";
    EXPECT_NE(twins[0], twins[1]);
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
    for (const std::string& id : twins) calls.push_back({"get_app", {{"name", id}}});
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
    // By the ids the list gave them too, which an agent, shown the one name, can name them by.
    std::set<int> byId;
    for (size_t i = 6; i < 8; ++i) {
        ASSERT_FALSE(answers[i].first) << answers[i].second;
        const Json list = json::parse(answers[i].second).value_or(Json::object()).value("process_list", Json::array());
        ASSERT_EQ(list.size(), 1u) << answers[i].second;
        byId.insert(list[0].value("pid", 0));
    }
    EXPECT_EQ(byId.size(), 2u);
    EXPECT_TRUE(std::includes(pids.begin(), pids.end(), byId.begin(), byId.end()));
    // The name fits both: it says so and gives their ids, in either order.
    const std::string ids = twins[0] + ", " + twins[1], reversed = twins[1] + ", " + twins[0];
    const std::string twoOf =
        "More than one running app is named s5 tab, so Vantory can't tell which one is meant. Ask again with the id "
        "of the one meant: ";
    EXPECT_TRUE(answers[4].first);
    EXPECT_TRUE(answers[4].second == twoOf + ids + "." || answers[4].second == twoOf + reversed + ".")
        << answers[4].second;
    // The person is asked (the answer is a JSON text), or the program may not be quit: either names it as shown.
    const auto& [refused, quit] = answers[5];
    if (refused) {
        EXPECT_TRUE(quit.starts_with("line1 line2 can't be quit from Vantory")) << quit;
    } else {
        EXPECT_EQ(json::parse(quit), Json("Asked the person in Vantory's window whether to quit line1 line2. Nothing "
                                          "has quit yet; it quits only if they confirm."));
    }
}

// Two programs whose names differ only in letter case, asked about through `vantory --mcp`: each is
// found by its own name, and another case or a part of the name fits both, so it picks neither.
TEST(ControlHarness, AnAgentReachesAppsOfNamesInAnotherCaseByTheirOwn) {
    test::TempDir dir;
    const std::string tag = runTag(), upper = tag + "-s6Case", lower = tag + "-s6case";
    std::vector<std::unique_ptr<test::LiveProcess>> running;
    for (const std::string& name : {upper, lower}) running.push_back(runAs(dir, name, "/bin/sleep", "600"));
    test::Harness app;
    ASSERT_TRUE(app.ready) << readFile(app.output).value_or("");

    const auto found = [](const std::pair<bool, std::string>& answer) {
        const Json detail = json::parse(answer.second).value_or(Json::object());
        const Json list = detail.value("process_list", Json::array());
        return answer.first ? "error: " + answer.second
                            : detail.value("name", "") + " of " + (list.size() == 1 ? list[0].value("name", "") : "?");
    };
    std::vector<std::pair<bool, std::string>> answers;
    ASSERT_TRUE(test::waitFor(test::patience, [&] {
        answers = viaMCP({{"get_app", {{"name", lower}}}, {"get_app", {{"name", upper}}}});
        return !answers[0].first && !answers[1].first;
    })) << answers[0].second << answers[1].second;
    EXPECT_EQ(found(answers[0]), lower + " of " + lower);
    EXPECT_EQ(found(answers[1]), upper + " of " + upper);

    const std::string shouting = tag + "-S6CASE";
    answers = viaMCP(
        {{"get_app", {{"name", shouting}}}, {"quit_app", {{"name", "6cas"}}}, {"quit_app", {{"name", lower}}}});
    for (size_t i : {0, 1}) {
        const std::string& text = answers[i].second;
        EXPECT_TRUE(answers[i].first);
        const std::string asked = i == 0 ? shouting : "6cas";
        EXPECT_TRUE(text.starts_with("More than one running app fits \"" + asked + "\"")) << text;
        for (const std::string& name : {upper, lower}) EXPECT_NE(text.find(name), std::string::npos) << text;
    }
    EXPECT_FALSE(answers[2].first) << answers[2].second;
    EXPECT_EQ(json::parse(answers[2].second), Json("Asked the person in Vantory's window whether to quit " + lower +
                                                  ". Nothing has quit yet; it quits only if they confirm."));
}

// The person's program and the system's service of one name make two rows: an agent is told them apart by
// the ids the list gives, reaches each by its id, may ask to quit the person's, and hears the system's
// may not be quit.
TEST(ControlHarness, AnAgentReachesTwoAppsOfOneNameByTheirIds) {
    test::TempDir dir;
    test::TestCgroups cgroups;  // made first, so they are removed once the processes in them have gone
    const std::string name = runTag() + "-pg";
    // Busy, so that they lead the list by CPU.
    auto person = runAs(dir, name, "/bin/sh", "-c 'while :; do :; done'");
    test::LiveProcess service({dir / name, "-c", "while :; do :; done"}, dir.path());
    ASSERT_GT(service.pid(), 0);
    if (!cgroups.move(service.pid(), "/system.slice/" + name + ".service"))
        GTEST_SKIP() << "needs root and cgroups that no systemd manages";
    test::Harness app;
    ASSERT_TRUE(app.ready) << readFile(app.output).value_or("");

    std::map<std::string, bool> listed;  // id → whether the row is the system's
    ASSERT_TRUE(test::waitFor(test::patience, [&] {
        listed.clear();
        auto [error, text] = viaMCP({{"list_apps", {{"sort", "cpu"}, {"limit", 100}}}})[0];
        for (const Json& a : json::parse(text).value_or(Json::array()))
            if (a.value("name", "") == name) listed[a.value("id", "")] = a.value("macos_system", false);
        return listed.size() == 2;
    })) << "never listed apart";
    EXPECT_EQ(listed, (std::map<std::string, bool>{{"proc:" + name, false}, {"system:" + name, true}}));

    auto answers = viaMCP({{"get_app", {{"name", name}}},
                           {"get_app", {{"name", "proc:" + name}}},
                           {"get_app", {{"name", "system:" + name}}},
                           {"quit_app", {{"name", "system:" + name}}},
                           {"quit_app", {{"name", "proc:" + name}}}});
    EXPECT_TRUE(answers[0].first);
    EXPECT_TRUE(answers[0].second.starts_with("More than one running app is named " + name +
                                              ", so Vantory can't tell which one is meant. Ask again with the id of "
                                              "the one meant: "))
        << answers[0].second;
    for (const std::string& id : {"proc:" + name, "system:" + name})
        EXPECT_NE(answers[0].second.find(id), std::string::npos) << answers[0].second;
    std::vector<int> pids;
    for (size_t i : {1, 2}) {
        ASSERT_FALSE(answers[i].first) << answers[i].second;
        const Json list = json::parse(answers[i].second).value_or(Json::object()).value("process_list", Json::array());
        ASSERT_EQ(list.size(), 1u) << answers[i].second;
        pids.push_back(list[0].value("pid", 0));
    }
    EXPECT_NE(pids[0], service.pid()) << "the person's id reached the service";
    EXPECT_EQ(pids[1], service.pid());
    EXPECT_TRUE(answers[3].first);
    EXPECT_EQ(answers[3].second, name + " can't be quit from Vantory (it belongs to " + std::string(platform::system) +
                                     " or another user).");
    EXPECT_EQ(answers[4].first, false) << answers[4].second;
    EXPECT_EQ(json::parse(answers[4].second), Json("Asked the person in Vantory's window whether to quit " + name +
                                                  ". Nothing has quit yet; it quits only if they confirm."));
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
            if (folderOf(s) == folder) live.push_back(s.value("live", false));
        return std::count(live.begin(), live.end(), true) > 0;
    })) << "the run was never seen";
    EXPECT_EQ(live, (std::vector<bool>{true, false, false}));
}

// The agents tool, asked through `vantory --mcp`, of a project folder where Codex's interface is open and
// idle (it holds no rollout before its first prompt) and a run of exec made there after it opened has
// ended: the interface is live on a card of its own, the run is an earlier session, and the folder, whose
// name holds a right-to-left override and a zero width space, is given as the window shows it.
TEST(ControlHarness, AnAgentSeesAnIdleCodexTakeNoFinishedRun) {
    test::Harness app;
    ASSERT_TRUE(app.ready) << readFile(app.output).value_or("");
    char real[PATH_MAX];
    ASSERT_TRUE(::realpath(app.home.dir.path().c_str(), real));
    const std::string folder = std::string(real) + "/safe\u202Egpj\u200B", shown = std::string(real) + "/safegpj";
    const auto now = std::chrono::system_clock::now();
    const std::string day = app.home.dir / (".codex/sessions/" + dateText(localDate(now), '/') + "/");
    ASSERT_TRUE(makeFolders(folder) && makeFolders(day));
    ASSERT_EQ(::mkfifo((app.home.dir / "never").c_str(), 0600), 0);
    test::CodexRun idle(test::CodexRun::Command{}, folder, "read x < \"" + (app.home.dir / "never") + "\"", {});
    ASSERT_TRUE(test::waitFor(test::patience, [&] { return idle.running(); }));
    const std::string rollout = day + "rollout-exec.jsonl";
    {
        test::CodexRun exec(test::CodexRun::Command{}, folder, "printf '%s' \"$3\" >> \"$2\"",
                            {"exec", "fix the tests", rollout,
                             test::rolloutLine(std::chrono::system_clock::now(), "exec-run", folder, "codex_exec")});
        ASSERT_TRUE(test::waitFor(test::patience, [&] { return readFile(rollout).value_or("").ends_with("\n"); }));
    }

    std::map<std::string, bool> live;  // session (the run's id, or "interface") → whether it is live
    ASSERT_TRUE(test::waitFor(test::patience, [&] {
        live.clear();
        auto [error, text] = viaMCP({{"agents", Json::object()}})[0];
        const Json codex = json::parse(text).value_or(Json::object()).value("codex", Json::object());
        for (const Json& s : codex.value("sessions", Json::array())) {
            if (folderOf(s) != shown) continue;
            live[s.value("prompts", 0) == 0 && s.value("last_activity", Json()).is_null() ? "interface" : "exec-run"] =
                s.value("live", false);
        }
        return live.size() == 2;
    })) << "the interface and the run were never both seen";
    EXPECT_EQ(live, (std::map<std::string, bool>{{"interface", true}, {"exec-run", false}}));
}

}  // namespace
}  // namespace vt

#include "agents/CodexReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "AgentHome.h"
#include "base/Files.h"
#include "sampler/AgentTracker.h"
#include "sampler/LiveProcess.h"
#include "sampler/FakeProcessInfo.h"
#include "support/Services.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

using test::fixtureNow;

Date utc(double unix) { return dateFromUnix(unix); }
// 2025-03-10 hh:mm:ss UTC.
Date mar10(int h, int m, int s = 0) { return utc(1741564800 + h * 3600 + m * 60 + s); }

constexpr const char* kA = "019aaaaa-0000-7000-8000-000000000001";
constexpr const char* kW = "019bbbbb-0000-7000-8000-000000000002";
constexpr const char* kY = "019ccccc-0000-7000-8000-000000000003";

// The made-up trees' pids are no process's, so their descriptors cannot be looked at, as a Codex's that
// keeps others out, and only their command line and start join them to a rollout.
using test::noPid;
std::string processCard(int32_t n) { return "codex-" + std::to_string(noPid(n)); }

std::vector<std::string> ids(const std::vector<AgentCard>& cards) {
    std::vector<std::string> out;
    for (const auto& c : cards) out.push_back(c.id);
    return out;
}

const AgentCard* byId(const std::vector<AgentCard>& cards, const std::string& id) {
    for (const auto& c : cards)
        if (c.id == id) return &c;
    return nullptr;
}

// A tree of Codex's interface (as the fixture's rollouts' originator says), or of another tool.
AgentSession tree(int32_t n, const std::string& tool, std::optional<std::string> folder, bool working = false) {
    AgentSession s;
    s.pid = noPid(n);
    s.tool = tool;
    if (tool == "Codex") s.run = CodexRun::interactive;
    s.folder = std::move(folder);
    s.working = working;
    s.processCount = 3;
    s.cpu = 12.5;
    s.memory = 1000;
    s.started = mar10(7, 59);
    return s;
}

TEST(CodexReader, FixtureHomeGivesTodaysCardsPlanAndTotals) {
    test::AgentHome home;
    CodexReader reader;
    EXPECT_EQ(reader.root(), home.codex());
    EXPECT_TRUE(reader.installed());
    auto r = reader.refresh({}, fixtureNow());

    // The rollout of two days ago and the file in capitals are not read.
    EXPECT_EQ(ids(r.cards), (std::vector<std::string>{kW, kA, kY}));
    EXPECT_EQ(reader.rollouts().size(), 3u);

    const AgentCard& a = r.cards[1];
    EXPECT_EQ(a.tool, "Codex");
    EXPECT_FALSE(a.live);
    EXPECT_FALSE(a.working);
    EXPECT_EQ(a.pid, std::nullopt);
    EXPECT_EQ(a.folder, "/home/user/shop");
    EXPECT_EQ(a.model, "gpt-5-codex");
    EXPECT_EQ(a.version, "0.46.0");
    EXPECT_EQ(a.started, mar10(8, 0));
    EXPECT_EQ(a.lastActivity, mar10(8, 9));
    EXPECT_EQ(a.tokens, (TokenTotals{4000, 900, 0, 8000}));
    EXPECT_EQ(a.prompts, 2);  // the user_message event and the completed user-message item (once)
    EXPECT_EQ(a.replies, 1);
    EXPECT_EQ(a.toolCalls, 3);
    ASSERT_TRUE(a.contextPercent.has_value());
    EXPECT_NEAR(*a.contextPercent, 7000.0 / 272000.0 * 100.0, 1e-9);
    EXPECT_EQ(a.contextSize, 272000);

    const AgentCard& w = r.cards[0];
    EXPECT_EQ(w.contextPercent, std::nullopt);  // a window of 0
    EXPECT_EQ(w.contextSize, 0);

    // The weekly-only account's reading is the latest; its "primary" window is a week long.
    ASSERT_TRUE(r.plan.has_value());
    EXPECT_EQ(r.plan->updated, mar10(9, 30));
    EXPECT_EQ(r.plan->session, std::nullopt);
    EXPECT_EQ(r.plan->weekly, (UsageWindow{63.0, utc(1741900000), 10080}));

    // Today: all of A and W, and of Y only what grew after local midnight.
    EXPECT_EQ(r.today, (TokenTotals{5500, 1100, 0, 8500}));
    EXPECT_EQ(r.sessionsToday, 3);
}

TEST(CodexReader, PlanWindowsByLengthAndOnlyCodexsOwnBucket) {
    test::AgentHome home;
    std::filesystem::remove(home.codex() +
                            "/sessions/2025/03/10/rollout-2025-03-10T10-30-00-019bbbbb.jsonl");
    CodexReader reader;
    auto r = reader.refresh({}, fixtureNow());
    // The foreign bucket's later reading (99 %) is not the plan.
    ASSERT_TRUE(r.plan.has_value());
    EXPECT_EQ(r.plan->updated, mar10(8, 5));
    EXPECT_EQ(r.plan->session, (UsageWindow{12.0, utc(1741620000), 300}));
    EXPECT_EQ(r.plan->weekly, (UsageWindow{40.5, mar10(8, 5) + std::chrono::seconds(300000), 10080}));
    EXPECT_EQ(r.plan->spend, std::nullopt);
}

TEST(CodexReader, HonoursCodexHome) {
    test::AgentHome home;
    std::filesystem::rename(home.codex(), home.path("codex-elsewhere"));
    test::ScopedEnv dir("CODEX_HOME", home.path("codex-elsewhere").c_str());
    CodexReader reader;
    EXPECT_EQ(reader.root(), home.path("codex-elsewhere"));
    EXPECT_EQ(reader.refresh({}, fixtureNow()).sessionsToday, 3);
}

TEST(CodexReader, RolloutsMatchRunningCodexTreesByFolder) {
    test::AgentHome home;
    CodexReader reader;
    auto r = reader.refresh({tree(4242, "Codex", "/home/user/shop"), tree(77, "Claude Code", "/home/user/blog"),
                             tree(5151, "Codex", "/tmp/else", true)},
                            fixtureNow());
    EXPECT_EQ(ids(r.cards), (std::vector<std::string>{kA, processCard(5151), kW, kY}));
    const AgentCard& a = r.cards[0];
    EXPECT_TRUE(a.live);
    EXPECT_FALSE(a.working);
    EXPECT_EQ(a.pid, noPid(4242));
    EXPECT_EQ(a.processCount, 3);
    EXPECT_EQ(a.cpu, 12.5);
    EXPECT_EQ(a.memory, 1000u);

    const AgentCard& p = r.cards[1];
    EXPECT_TRUE(p.live);
    EXPECT_TRUE(p.working);
    EXPECT_EQ(p.folder, "/tmp/else");
    EXPECT_EQ(p.started, mar10(7, 59));
    EXPECT_EQ(p.lastActivity, std::nullopt);
    EXPECT_EQ(p.tokens, TokenTotals{});
    EXPECT_EQ(p.model, std::nullopt);

    EXPECT_FALSE(byId(r.cards, kW)->live);  // a Claude Code tree in its folder is not Codex
}

// Codex's background server (its npm launcher and the native build under it) outlives the interface in
// the project folder: while the interface runs it is part of its tree; left alone it is no session.
TEST(CodexReader, TheServerLeftBehindIsNoSession) {
    test::AgentHome home;
    FakeClock clock(mar10(8, 10));
    test::FakeProcessInfo info;
    const std::string shop = "/home/user/shop";
    info.args[noPid(400)] = {"codex"};
    info.args[noPid(401)] = info.args[noPid(500)] = {"node", "/usr/lib/node_modules/@openai/codex/bin/codex.js",
                                                     "app-server"};
    info.args[noPid(402)] = info.args[noPid(501)] = {"/usr/lib/node_modules/@openai/codex/vendor/codex",
                                                     "app-server"};
    for (int32_t pid : {noPid(400), noPid(401), noPid(402), noPid(500), noPid(501)}) info.folders[pid] = shop;
    const auto interface = test::proc(noPid(400), noPid(100), "codex");
    const std::vector<ProcessSample> server = {test::proc(noPid(401), noPid(400), "node"),
                                               test::proc(noPid(402), noPid(401), "codex")};
    const std::vector<ProcessSample> leftBehind = {test::proc(noPid(500), 1, "node"),
                                                   test::proc(noPid(501), noPid(500), "codex")};
    AgentTracker tracker(clock, 1000);

    std::vector<ProcessSample> running = {test::proc(noPid(100), 1, "bash"), interface};
    running.insert(running.end(), server.begin(), server.end());
    running.insert(running.end(), leftBehind.begin(), leftBehind.end());
    auto sessions = tracker.sessions(running, info).sessions;
    CodexReader reader;
    auto r = reader.refresh(sessions, clock.now());
    EXPECT_EQ(ids(r.cards), (std::vector<std::string>{kA, kW, kY}));  // no card of a server's own
    EXPECT_TRUE(r.cards[0].live);
    EXPECT_EQ(r.cards[0].pid, noPid(400));
    EXPECT_EQ(r.cards[0].processCount, 1);  // the interface: its own server is not the session's work

    std::vector<ProcessSample> quit = {test::proc(noPid(100), 1, "bash"), server[0], server[1]};
    quit[1].ppid = 1;  // the interface's server, now an orphan beside the older one
    quit.insert(quit.end(), leftBehind.begin(), leftBehind.end());
    sessions = tracker.sessions(quit, info).sessions;
    EXPECT_TRUE(sessions.empty());
    r = reader.refresh(sessions, clock.now());
    EXPECT_EQ(ids(r.cards), (std::vector<std::string>{kW, kA, kY}));
    for (const auto& c : r.cards) EXPECT_FALSE(c.live) << c.id;
}

TEST(CodexReader, ARecentLineCountsAsWorkingForTenSeconds) {
    test::AgentHome home;
    for (auto [after, working] : {std::pair{9, true}, std::pair{10, false}}) {
        CodexReader reader;
        auto r = reader.refresh({tree(4242, "Codex", "/home/user/shop")}, mar10(8, 9, after));
        const AgentCard* a = byId(r.cards, kA);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->live);
        EXPECT_EQ(a->working, working) << after;
    }
}

// Where a tree's start is unknown and none of its processes shows a rollout open, only the folder can
// join them: for six hours after the rollout's last line. A tree known to have started before the rollout
// began stays its own however long it rests.
TEST(CodexReader, TheFolderAloneJoinsForSixHours) {
    test::AgentHome home;
    CodexReader reader;
    AgentSession unknown = tree(4242, "Codex", "/home/user/shop");
    unknown.started.reset();
    // 13:59 is 5 h 50 min after A's last line; 14:10 is past 6 h.
    auto r = reader.refresh({unknown}, mar10(13, 59));
    EXPECT_EQ(byId(r.cards, kA)->pid, noPid(4242));
    r = reader.refresh({unknown}, mar10(14, 10));
    EXPECT_FALSE(byId(r.cards, kA)->live);  // still today's, so still a card
    ASSERT_NE(byId(r.cards, processCard(4242)), nullptr);

    r = reader.refresh({tree(4242, "Codex", "/home/user/shop")}, mar10(14, 10));
    EXPECT_EQ(byId(r.cards, kA)->pid, noPid(4242));
    EXPECT_EQ(byId(r.cards, processCard(4242)), nullptr);
}

// A folder's rollouts of runs that ended are no running tree's. A tree none of whose descriptors can be
// looked at joins one rollout at most, of its own kind of run (the rollout's originator against the
// tree's command line): the newest of its folder that began once it had started; the rest of the folder's
// day is earlier sessions, without a process to end. Where the kinds do not tell, it joins none.
TEST(CodexReader, EachTreeJoinsOnlyTheRolloutItBegan) {
    test::AgentHome home;
    const std::string day = home.codex() + "/sessions/2025/03/10/";
    // Runs in /home/user/app: id, the program that wrote it (none: an older Codex named none), then the
    // times (of the 10th, UTC) of its first and last line.
    struct Run {
        std::string id;
        const char* originator;
        int first[3];
        int last[3];
    };
    const std::vector<Run> runs = {
        {"run-1", "codex_exec", {9, 0, 0}, {9, 20, 0}},   {"run-2", "codex_exec", {10, 0, 0}, {10, 5, 0}},
        {"run-3", "codex_exec", {11, 0, 0}, {11, 30, 0}}, {"run-4", "codex_exec", {12, 0, 0}, {12, 10, 0}},
        {"tui-1", "codex-tui", {12, 30, 0}, {12, 50, 0}}, {"run-5", "codex_exec", {13, 0, 1}, {13, 55, 0}},
        {"old-1", nullptr, {13, 20, 0}, {13, 40, 0}},
    };
    auto stamp = [](const int (&t)[3]) {
        char text[32];
        std::snprintf(text, sizeof text, "2025-03-10T%02d:%02d:%02d.000Z", t[0], t[1], t[2]);
        return std::string(text);
    };
    for (const Run& run : runs) {
        const std::string originator = run.originator ? R"(,"originator":")" + std::string(run.originator) + "\"" : "";
        std::ofstream(day + "rollout-" + run.id + ".jsonl")
            << R"({"timestamp":")" << stamp(run.first) << R"(","type":"session_meta","payload":{"id":")" << run.id
            << R"(","cwd":"/home/user/app")" << originator << "}}\n"
            << R"({"timestamp":")" << stamp(run.last) << R"(","type":"event_msg","payload":{"type":"user_message"}})"
            << "\n";
    }
    auto at = [](int32_t n, std::optional<Date> started, CodexRun run = CodexRun::exec) {
        AgentSession s = tree(n, "Codex", "/home/user/app");
        s.started = started;
        s.run = run;
        return s;
    };
    const auto interface = CodexRun::interactive, untold = CodexRun::untold;
    struct Case {
        const char* what;
        std::vector<AgentSession> trees;
        std::map<std::string, int32_t> live;  // rollout id → the tree it joined; every other is not live
    } cases[] = {
        {"one run under way among four that ended", {at(700, mar10(13, 0))}, {{"run-5", 700}}},
        {"a rollout stamped to the second before its start", {at(700, mar10(13, 0, 2))}, {{"run-5", 700}}},
        {"a run that has not written yet", {at(700, mar10(13, 58))}, {}},
        // The younger tree chooses first; the older takes the newest of what began after it (a session
        // can start a new rollout in the same process).
        {"two running trees of one folder, the older listed first",
         {at(600, mar10(10, 59)), at(700, mar10(12, 59))},
         {{"run-4", 600}, {"run-5", 700}}},
        {"an unknown start: the folder's latest of its kind, once", {at(700, std::nullopt)}, {{"run-5", 700}}},
        {"an interface and a run of exec, each with its own kind's",
         {at(800, mar10(12, 29), interface), at(700, mar10(12, 59))},
         {{"tui-1", 800}, {"run-5", 700}}},
        // Opened before a run of exec and a rollout that names no program began: neither is its own.
        {"an interface before its first prompt", {at(800, mar10(12, 45), interface)}, {}},
        {"a tree whose command line tells nothing", {at(900, mar10(12, 59), untold)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CodexReader reader;
        auto r = reader.refresh(c.trees, mar10(13, 59));
        for (const Run& run : runs) {
            const std::string& id = run.id;
            const AgentCard* card = byId(r.cards, id);
            ASSERT_NE(card, nullptr) << id;
            auto joined = c.live.find(id);
            EXPECT_EQ(card->live, joined != c.live.end()) << id;
            EXPECT_EQ(card->pid, joined != c.live.end() ? std::optional<int32_t>(noPid(joined->second)) : std::nullopt)
                << id;
        }
        for (const AgentSession& t : c.trees) {
            const bool joinedOne =
                std::any_of(c.live.begin(), c.live.end(), [&](const auto& j) { return noPid(j.second) == t.pid; });
            EXPECT_EQ(byId(r.cards, "codex-" + std::to_string(t.pid)) != nullptr, !joinedOne) << t.pid;
        }
    }
}

// A rollout a running tree was seen holding open is that run's: once no tree holds it, the run has ended,
// and a tree that cannot be looked at does not take it over, though it is of its kind and began after
// the tree. A reader that never saw it held has only the kinds and the times to go by.
TEST(CodexReader, ARolloutOnceSeenHeldIsARunThatEnded) {
    test::AgentHome home;
    const std::string path = home.codex() + "/sessions/2025/03/10/rollout-2025-03-10T13-00-00-held.jsonl";
    std::ofstream(path) << R"({"timestamp":"2025-03-10T13:00:00.000Z","type":"session_meta","payload":{"id":"held",)"
                           R"("cwd":"/home/user/app","originator":"codex-tui"}})"
                        << "\n";
    auto writer = std::make_unique<test::LiveProcess>(
        std::vector<std::string>{"/bin/sh", "-c", "exec 3>>\"$0\"; exec sleep 600", path}, home.dir.path());
    char real[PATH_MAX];
    ASSERT_TRUE(::realpath(path.c_str(), real));
    const std::string fd3 = "/proc/" + std::to_string(writer->pid()) + "/fd/3";
    ASSERT_TRUE(test::waitFor(test::patience, [&] {
        char link[PATH_MAX] = {};
        return ::readlink(fd3.c_str(), link, sizeof link - 1) > 0 && std::string(link) == real &&
               readFile("/proc/" + std::to_string(writer->pid()) + "/comm").value_or("") == "sleep\n";
    }));
    AgentSession holder = tree(0, "Codex", "/home/user/app");
    holder.pid = writer->pid();
    holder.pids = {writer->pid()};
    AgentSession unseen = tree(800, "Codex", "/home/user/app");
    unseen.started = mar10(12, 58);

    CodexReader watching;
    auto r = watching.refresh({holder, unseen}, mar10(13, 5));
    EXPECT_EQ(byId(r.cards, "held")->pid, writer->pid());
    ASSERT_NE(byId(r.cards, processCard(800)), nullptr);

    writer.reset();
    r = watching.refresh({unseen}, mar10(13, 6));
    EXPECT_FALSE(byId(r.cards, "held")->live);
    EXPECT_NE(byId(r.cards, processCard(800)), nullptr);

    CodexReader afterwards;
    r = afterwards.refresh({unseen}, mar10(13, 6));
    EXPECT_EQ(byId(r.cards, "held")->pid, noPid(800));
}

// An earlier conversation resumed days later: its rollout lies in the folder of the day it began, which
// the reader does not list, and is read while a running Codex holds it open, figures and all.
TEST(CodexReader, AnEarlierConversationResumedIsReadWhereItLies) {
    test::AgentHome home;
    const std::string folder = home.codex() + "/sessions/2025/03/01";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/rollout-2025-03-01T09-00-00-resumed.jsonl";
    std::ofstream(path) << R"({"timestamp":"2025-03-01T09:00:00.000Z","type":"session_meta","payload":{"id":"resumed",)"
                           R"("cwd":"/home/user/app","originator":"codex-tui"}})"
                        << "\n"
                        << R"({"timestamp":"2025-03-01T09:00:01.000Z","type":"event_msg","payload":{"type":"user_message"}})"
                        << "\n";
    auto writer = std::make_unique<test::LiveProcess>(
        std::vector<std::string>{"/bin/sh", "-c", "exec 3>>\"$0\"; exec sleep 600", path}, home.dir.path());
    const std::string fd3 = "/proc/" + std::to_string(writer->pid()) + "/fd/3";
    ASSERT_TRUE(test::waitFor(test::patience, [&] {
        char link[PATH_MAX] = {};
        return ::readlink(fd3.c_str(), link, sizeof link - 1) > 0 &&
               readFile("/proc/" + std::to_string(writer->pid()) + "/comm").value_or("") == "sleep\n";
    }));
    AgentSession holder = tree(0, "Codex", "/home/user/app");
    holder.pid = writer->pid();
    holder.pids = {writer->pid()};

    CodexReader reader;
    auto r = reader.refresh({holder}, mar10(13, 5));
    const AgentCard* c = byId(r.cards, "resumed");
    ASSERT_NE(c, nullptr) << "read where it lies";
    EXPECT_TRUE(c->live);
    EXPECT_EQ(c->pid, writer->pid());
    EXPECT_EQ(c->prompts, 1);
    std::ofstream(path, std::ios::app) << R"({"timestamp":"2025-03-10T13:05:30.000Z","type":"event_msg","payload":{"type":"user_message"}})"
                                       << "\n";
    r = reader.refresh({holder}, mar10(13, 6));
    EXPECT_EQ(byId(r.cards, "resumed")->prompts, 2) << "read on as it grows";

    writer.reset();
    r = reader.refresh({}, mar10(13, 7));
    ASSERT_NE(byId(r.cards, "resumed"), nullptr) << "active today: an earlier session of the day";
    EXPECT_FALSE(byId(r.cards, "resumed")->live);
}

TEST(CodexReader, LocalMidnightMovesTheDay) {
    test::AgentHome home;
    const Date afterMidnight = utc(1741649400);  // 00:30 local on the 11th

    // A reader that first reads after midnight: everything in the folders is from before it.
    CodexReader fresh;
    auto r = fresh.refresh({}, afterMidnight);
    EXPECT_EQ(r.today, TokenTotals{});
    EXPECT_EQ(r.sessionsToday, 0);
    EXPECT_TRUE(r.cards.empty());
    EXPECT_EQ(fresh.rollouts().size(), 2u);  // the 11th (missing) and the 10th; not the 9th

    // A reader that ran through the evening: yesterday's tokens do not become today's at midnight.
    CodexReader running;
    EXPECT_EQ(running.refresh({}, fixtureNow()).sessionsToday, 3);
    r = running.refresh({}, afterMidnight);
    EXPECT_EQ(r.today, TokenTotals{});
    EXPECT_EQ(r.sessionsToday, 0);

    // A token reading stamped after midnight counts what grew since the last one before it.
    const std::string a = home.codex() + "/sessions/2025/03/10/rollout-2025-03-10T09-00-00-019aaaaa.jsonl";
    test::appendTo(a,
                   R"({"timestamp":"2025-03-10T23:20:00.000Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":13000,"cached_input_tokens":8500,"output_tokens":950}}}})"
                   "\n");
    r = running.refresh({}, afterMidnight);
    EXPECT_EQ(r.today, (TokenTotals{500, 50, 0, 500}));
    EXPECT_EQ(r.sessionsToday, 1);
    ASSERT_EQ(r.cards.size(), 1u);
    EXPECT_EQ(r.cards[0].id, kA);
}

// A time zone changed while the reader runs moves the local day: today's tokens are then those of the
// new zone's day, as a reader started in that zone reads them, whether the day starts earlier or later,
// and the rollouts of a day begun elsewhere (in the folder of tomorrow's date here) are read on.
TEST(CodexReader, AZoneChangedWhileRunningKeepsTodaysTokens) {
    const char* zones[] = {"<+14>-14", "<-11>11", "UTC0"};
    const Date now = mar10(8, 30);  // 09:30 in the fixture's zone
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        test::AgentHome home;
        CodexReader running;
        running.refresh({}, now);
        test::ScopedEnv changed("TZ", zone);
        // A reading written after the change, in the folder of the date it began under.
        test::appendTo(home.codex() + "/sessions/2025/03/10/rollout-2025-03-10T09-00-00-019aaaaa.jsonl",
                       R"({"timestamp":"2025-03-10T08:30:30.000Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":13000,"cached_input_tokens":8500,"output_tokens":950}}}})"
                       "\n");
        auto r = running.refresh({}, now + std::chrono::minutes(1));
        CodexReader started;
        auto expected = started.refresh({}, now + std::chrono::minutes(1));
        EXPECT_EQ(r.today, expected.today);
        EXPECT_EQ(r.sessionsToday, expected.sessionsToday);
        EXPECT_EQ(ids(r.cards), ids(expected.cards));
    }
}

TEST(CodexReader, AppendedLinesAreReadIncrementally) {
    test::AgentHome home;
    CodexReader reader;
    reader.refresh({}, fixtureNow());
    const std::string w = home.codex() + "/sessions/2025/03/10/rollout-2025-03-10T10-30-00-019bbbbb.jsonl";
    test::appendTo(w,
                   R"({"timestamp":"2025-03-10T13:00:00.000Z","type":"event_msg","payload":{"type":"user_message","message":"again"}})"
                   "\n"
                   R"({"timestamp":"2025-03-10T13:00:01.000Z","type":"event_msg","payload":{"type":"item_completed","item":{"type":"UserMessage","id":"u-2"}}})"
                   "\n"
                   R"({"timestamp":"2025-03-10T13:00:05.000Z","type":"response_item","payload":{"type":"function_call","name":"shell"}})"
                   "\n"
                   R"({"timestamp":"2025-03-10T13:00:09.000Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":3000,"cached_input_tokens":500,"output_tokens":300},"last_token_usage":{"input_tokens":2000},"model_context_window":400000},"rate_limits":{"limit_id":"codex","primary":{"used_percent":64.0,"window_minutes":10080,"resets_at":1741900000}}}})"
                   "\n"
                   R"({"timestamp":"2025-03-10T13:00:10.000Z","type":"response_item","payload":{"type":"message","role":"assis)");
    auto r = reader.refresh({}, fixtureNow());
    const AgentCard* c = byId(r.cards, kW);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->prompts, 2);
    EXPECT_EQ(c->toolCalls, 1);
    EXPECT_EQ(c->replies, 0);  // its line is not complete yet
    EXPECT_EQ(c->tokens, (TokenTotals{2500, 300, 0, 500}));
    EXPECT_EQ(c->contextPercent, 0.5);
    EXPECT_EQ(r.plan->weekly->usedPercent, 64.0);
    EXPECT_EQ(r.today, (TokenTotals{7000, 1300, 0, 9000}));

    test::appendTo(w, "tant\",\"content\":[]}}\n");
    r = reader.refresh({}, fixtureNow());
    EXPECT_EQ(byId(r.cards, kW)->replies, 1);
    EXPECT_EQ(byId(r.cards, kW)->prompts, 2);
}

// A turn is under way from its start until it completes or is cut short, whatever lines come between.
TEST(CodexRollout, ATurnIsUnderWayUntilItEnds) {
    CodexRollout r("x.jsonl");
    const Date now = mar10(12, 0);
    auto event = [&](const std::string& type) {
        r.fold(R"({"timestamp":"2025-03-10T10:00:00Z","type":"event_msg","payload":{"type":")" + type + R"("}})", now);
    };
    EXPECT_FALSE(r.turnOpen);
    for (auto [type, open] : {std::pair{"task_started", true}, {"token_count", true}, {"item_completed", true},
                              {"task_complete", false}, {"task_started", true}, {"turn_aborted", false}}) {
        event(type);
        EXPECT_EQ(r.turnOpen, open) << type;
    }
}

TEST(CodexRollout, TokenReadingsAndWindows) {
    CodexRollout r("x.jsonl");
    const Date now = mar10(12, 0);
    // Cached input above the input gives no negative input.
    r.fold(R"({"timestamp":"2025-03-10T10:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":100,"cached_input_tokens":150,"output_tokens":5}}}})", now);
    EXPECT_EQ(r.tokens, (TokenTotals{0, 5, 0, 150}));
    // Text resets_at counts as absent: resets_in_seconds is used; text window_minutes is absent.
    r.fold(R"({"timestamp":"2025-03-10T10:00:00Z","type":"event_msg","payload":{"type":"token_count","info":null,"rate_limits":{"primary":{"used_percent":5,"resets_at":"soon","resets_in_seconds":600,"window_minutes":"300"}}}})", now);
    ASSERT_TRUE(r.plan.has_value());
    EXPECT_EQ(r.tokens, (TokenTotals{0, 5, 0, 150}));
    EXPECT_EQ(r.plan->session, (UsageWindow{5.0, mar10(10, 10), std::nullopt}));
    // Without a timestamp: no reset time from seconds, and the reading is stamped now.
    r.fold(R"({"type":"event_msg","payload":{"type":"token_count","rate_limits":{"secondary":{"used_percent":7,"resets_in_seconds":600}}}})", now);
    EXPECT_EQ(r.plan->updated, now);
    EXPECT_EQ(r.plan->weekly, (UsageWindow{7.0, std::nullopt, std::nullopt}));
    // Neither window has a used percent: the earlier plan stays.
    r.fold(R"({"timestamp":"2025-03-10T11:00:00Z","type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":{"window_minutes":300}}}})", now);
    EXPECT_EQ(r.plan->updated, now);
    // A line of no known type, or not an object, still moves the times when it has one.
    r.fold(R"({"timestamp":"2025-03-10T11:30:00Z","type":"compacted","payload":{"message":""}})", now);
    r.fold(R"({"timestamp":"2025-03-10T11:40:00Z"})", now);
    r.fold(R"(["timestamp","2025-03-10T11:50:00Z"])", now);
    EXPECT_EQ(r.last, mar10(11, 40));
    EXPECT_EQ(r.started, mar10(10, 0));
}

}  // namespace
}  // namespace vt

/*
 * Builds ready-made snapshots from a few small helpers, with times given as minutes before or
 * after one fixed instant, so a picture or a computed pace does not depend on the day it is run.
 * The Codex-only snapshot starts empty, while the one with both tools and the one running out
 * start from the Claude-only one and change parts of it. An edit to the Claude sample or to the
 * shared card therefore shows in those as well.
 */
#pragma once
// Agents snapshots for the coding-agents page's tests and pictures, all at the model fixture's time
// (Saturday 14 December 2024, 10:00 UTC): no agents, Claude Code only, Codex only, both with live
// sessions, and a plan window running out.
#include <chrono>
#include <string>

#include "records/AgentsSnapshot.h"
#include "records/AgentSession.h"
#include "records/Snapshot.h"

namespace vt::test::agents {

inline Date fixtureNow() { return dateFromUnix(1'734'170'400); }
// Negative minutes lie in the past. The sum is done in fractional seconds and then cast to the
// clock's own tick, which drops what is finer than a tick.
inline Date minutesFrom(Date d, double minutes) {
    return d + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(minutes * 60));
}

// Just the exact name "Codex" picks the Codex model and version; other tool names get the Claude
// ones. A pid of 0 means none and leaves the field at its default.
inline AgentCard card(const std::string& id, const std::string& tool, bool live, int32_t pid = 0) {
    AgentCard c;
    c.id = id;
    c.tool = tool;
    c.live = live;
    if (pid) c.pid = pid;
    c.name = "Session " + id;
    c.folder = "/home/ada/src/" + id;
    c.model = tool == "Codex" ? "gpt-5-codex" : "Opus 4.1";
    c.version = tool == "Codex" ? "0.46.0" : "2.0.14";
    c.gitBranch = "main";
    c.started = minutesFrom(fixtureNow(), -42);
    c.lastActivity = minutesFrom(fixtureNow(), -3);
    c.tokens = {12'000, 3'400, 8'000, 250'000};
    c.prompts = 7;
    c.replies = 21;
    c.toolCalls = 33;
    c.subagents = 2;
    c.contextPercent = 42.4;
    c.contextSize = 200'000;
    c.processCount = 2;
    c.cpu = 12;
    c.memory = 310ull << 20;
    c.working = live;
    return c;
}

inline UsageWindow window(double used, double resetInMinutes, int64_t minutes) {
    return {used, minutesFrom(fixtureNow(), resetInMinutes), minutes};
}

inline AgentsSnapshot claudeOnly() {
    AgentsSnapshot a;
    a.claudeInstalled = true;
    a.statusLine = StatusLineBridge::State::connected();
    a.claude = {card("c1", "Claude Code", true, 4242), card("c2", "Claude Code", true, 4343),
                card("c3", "Claude Code", false)};
    a.claude[2].working = false;
    PlanUsage plan;
    // Half of the 300 minutes are gone with 38 % used, so the remaining 62 % would last about 245
    // minutes, well past the reset in 150.
    plan.session = window(38, 150, 300);
    plan.weekly = window(21, 60 * 24 * 3, 10080);
    plan.spend = SpendLimit{12.4, std::nullopt, 6.2, 50.0, "monthly"};
    plan.updated = minutesFrom(fixtureNow(), -5);
    a.claudePlan = plan;
    a.claudeToday = {40'000, 12'000, 20'000, 900'000};
    a.claudeSessionsToday = 3;
    // Gives 30,000, 21,000 and 12,000, already in falling order.
    for (int i = 0; i < 3; ++i) a.claudeTodayByModel.push_back({"Model " + std::to_string(i), 30'000 - 9'000 * i});
    for (int i = 0; i < 10; ++i) a.claudeTodayByProject.push_back({"project-" + std::to_string(i), 20'000 - 1'000 * i});
    return a;
}

inline AgentsSnapshot codexOnly() {
    AgentsSnapshot a;
    a.codexInstalled = true;
    a.codex = {card("x1", "Codex", false)};
    a.codex[0].cost.reset();
    a.codexToday = {5'000, 1'000, 0, 20'000};
    a.codexSessionsToday = 1;
    return a;
}

inline AgentsSnapshot bothLive() {
    AgentsSnapshot a = claudeOnly();
    a.codexInstalled = true;
    a.codex = {card("x1", "Codex", true, 5151), card("x2", "Codex", false)};
    PlanUsage plan;
    plan.session = window(12, 200, 300);
    plan.updated = minutesFrom(fixtureNow(), -1);
    a.codexPlan = plan;
    a.codexToday = {9'999, 0, 0, 0};
    a.codexSessionsToday = 2;
    return a;
}

// The five-hour window half gone with 60 % used: at this pace it runs out 100 minutes from now.
inline AgentsSnapshot runningOut() {
    AgentsSnapshot a = claudeOnly();
    // 60 % in 150 minutes is 0.4 % a minute, so the remaining 40 % ends before the reset. The plan
    // must already be set by the sample this starts from.
    a.claudePlan->session = window(60, 150, 300);
    return a;
}

// A sample whose running agent sessions are the given pids.
inline Snapshot sampleWith(std::initializer_list<std::pair<int32_t, std::string>> sessions) {
    Snapshot s;
    s.time = fixtureNow();
    for (const auto& [pid, tool] : sessions) {
        AgentSession a;
        a.pid = pid;
        a.tool = tool;
        s.agents.push_back(a);
    }
    return s;
}

}  // namespace vt::test::agents

#pragma once
// The result of one read of Claude Code's and Codex's files, as the agents page, the application state
// and the control server see it. Default-constructed it is the empty snapshot shown before the first read.
#include <string>
#include <utility>
#include <vector>

#include "records/AgentCard.h"
#include "records/PlanUsage.h"
#include "records/StatusLineState.h"
#include "records/TokenTotals.h"

namespace vt {

struct AgentsSnapshot {
    std::vector<AgentCard> claude;
    std::vector<AgentCard> codex;
    std::optional<PlanUsage> claudePlan;
    std::optional<PlanUsage> codexPlan;
    TokenTotals claudeToday;                                          // since local midnight
    std::vector<std::pair<std::string, int64_t>> claudeTodayByModel;    // fresh tokens, largest first
    std::vector<std::pair<std::string, int64_t>> claudeTodayByProject;  // fresh tokens, largest first
    int64_t claudeSessionsToday = 0;
    TokenTotals codexToday;
    int64_t codexSessionsToday = 0;
    StatusLineBridge::State statusLine;  // notConnected until read
    bool claudeInstalled = false;
    bool codexInstalled = false;
    Date updated{};  // when the read finished; the epoch (long past) for the empty snapshot
};

}  // namespace vt

#pragma once
// The latest status-line input of one Claude Code session, read back from its record file
// (claude-status/<session id>.json in the support folder) by StatusLineBridge::records().
#include <cstdint>
#include <optional>
#include <string>

#include "base/Clock.h"
#include "records/PlanUsage.h"

namespace vt {

struct StatusRecord {
    std::string sessionId;
    Date received{};  // when the status-line process received the input
    std::optional<std::string> model;  // display name
    std::optional<std::string> sessionName;
    std::optional<double> contextPercent;  // 0-100
    std::optional<int64_t> contextSize;    // tokens
    std::optional<double> cost;            // US dollars
    std::optional<int64_t> linesAdded;
    std::optional<int64_t> linesRemoved;
    std::optional<double> apiSeconds;
    std::optional<PlanUsage> plan;  // only when the input carried at least one limit
};

}  // namespace vt

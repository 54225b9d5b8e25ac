#pragma once
// An agents snapshot as JSON with the records' own field names (claude[].tokens.input, codexPlan.weekly,
// claudeTodayByModel …). Dates are seconds since 1970; absent values are null; the status-line state is
// its raw value with the command it found.
#include "agents/AgentsSnapshot.h"
#include "base/Json.h"

namespace vt {

Json agentsJson(const AgentsSnapshot& snapshot);

}  // namespace vt

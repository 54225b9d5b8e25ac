#pragma once
// An agents snapshot as JSON with the records' own field names (claude[].tokens.input, codexPlan.weekly,
// claudeTodayByModel …). Dates are seconds since 1970; absent values are null; the status-line state is
// its raw value with the command it found. The one wire form of the agents, shared like snapshotJson.
#include "base/Json.h"
#include "records/AgentsSnapshot.h"

namespace vt {

Json agentsJson(const AgentsSnapshot& snapshot);

}  // namespace vt

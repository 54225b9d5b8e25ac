#pragma once
// A snapshot as JSON with the records' own field names (cpu.cores, memory.total, processes[].pid,
// apps[].id, disk.volumes[].isMain …), every field of every record, so a reading can be checked with jq.
// Dates are seconds since 1970; absent values are null; enumerations use their raw values.
#include "base/Json.h"
#include "sampler/Snapshot.h"

namespace vt {

Json snapshotJson(const Snapshot& snapshot);

}  // namespace vt

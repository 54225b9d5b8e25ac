#pragma once
// A snapshot as JSON with the records' own field names (cpu.cores, memory.total, processes[].pid,
// apps[].id, disk.volumes[].isMain …), every field of every record, so a reading can be checked with jq.
// Dates are seconds since 1970; absent values are null; enumerations use their raw values. The one wire
// form of a snapshot: the probe, the application and the control server all write it through here.
#include "base/Json.h"
#include "records/Snapshot.h"

namespace vt {

Json snapshotJson(const Snapshot& snapshot);

}  // namespace vt

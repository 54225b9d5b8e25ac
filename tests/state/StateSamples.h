#pragma once
// Small makers of the records the state tests put into samples.
#include <string>

#include "alerts/AlertEvent.h"
#include "records/AgentSession.h"
#include "records/ProcessSample.h"
#include "records/Stats.h"

namespace vt::test {

inline AgentSession session(int32_t pid, std::string tool = "Claude Code") {
    AgentSession s;
    s.pid = pid;
    s.tool = std::move(tool);
    return s;
}

inline ProcessSample process(int32_t pid, int32_t ppid, uint32_t uid, uint64_t start = 0) {
    ProcessSample p;
    p.pid = pid;
    p.ppid = ppid;
    p.name = "p" + std::to_string(pid);
    p.uid = uid;
    p.startTicks = start;
    return p;
}

inline AlertEvent alert(std::string title, Date date = {}, AlertEvent::Kind kind = AlertEvent::Kind::cpu) {
    AlertEvent a;
    a.title = std::move(title);
    a.date = date;
    a.kind = kind;
    return a;
}

// The volume of the root file system.
inline Volume mainVolume(uint64_t total, uint64_t free) {
    Volume v;
    v.name = "root";
    v.path = "/";
    v.total = total;
    v.free = free;
    v.isMain = true;
    return v;
}

}  // namespace vt::test

#pragma once
// One sample of the whole machine, built by the sampler once per tick and shared read-only
// (as std::shared_ptr<const Snapshot>) with the history, the alerts, the UI and the control server.
#include <vector>

#include "base/Clock.h"
#include "records/AgentSession.h"
#include "records/AppUsage.h"
#include "records/Metric.h"
#include "records/ProcessSample.h"
#include "records/Stats.h"

namespace vt {

struct Snapshot {
    enum class Mood { calm, busy, strained };

    Date time = std::chrono::system_clock::now();
    CPUStat cpu;
    MemoryStat memory;
    GPUStat gpu;
    PowerStat power;
    DiskStat disk;
    NetworkStat network;
    BatteryStat battery;
    SensorStat sensors;
    std::vector<ProcessSample> processes;
    std::vector<AppUsage> apps;  // highest impact first
    int hiddenProcesses = 0;     // processes that could not be measured
    std::vector<BluetoothDevice> bluetooth;
    std::vector<AudioUse> audio;
    std::vector<AgentSession> agents;
    // Codex's background servers (run CodexRun::server), no sessions of their own: the conversations
    // they run are their interfaces'.
    std::vector<AgentSession> codexServers;

    // A 0–1 gauge per metric (disk, network and heat capped at 1).
    double level(Metric m) const;
    // The figure the history records per metric.
    double value(Metric m) const;
    Mood mood() const;
};

std::string_view label(Snapshot::Mood m);

// The sessions of `s` followed by Codex's servers: what the agents monitor reads the agents' files with.
std::vector<AgentSession> agentProcesses(const Snapshot& s);  // "All good", "Busy", "Under strain"

}  // namespace vt

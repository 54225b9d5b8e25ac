#pragma once
// A machine whose names are as long as real ones get: apps, processes, volumes, devices, the network
// interface, the GPU, kept alerts and agent sessions named with 40 characters and more, some of them
// without a single space, so that a page that cannot wrap or cut them shows it.
#include <unistd.h>

#include <string>
#include <vector>

#include "AgentsSamples.h"
#include "OverviewSamples.h"
#include "alerts/AlertEvent.h"
#include "records/Snapshot.h"

namespace vt::ui::test {

inline const std::string longSpaced = "Visual Studio Code Insiders Renderer Helper (GPU)";
inline const std::string longUnbroken = "org.freedesktop.FileManagerThumbnailerPreviewService1";
// A laptop's sound card as PulseAudio names it.
inline const std::string longOutput = "Family 17h/19h HD Audio Controller Analog Stereo (Built-in Speakers and Headphones)";

// The busy machine with every name made long, on a laptop (a battery, two fans, every temperature); each
// app owns one process of this user, so every app may be quit and its alerts offer the Quit button.
inline Snapshot longNamesSample() {
    Snapshot s = busySample();
    const std::vector<std::string> names = {longSpaced, longUnbroken, "Blender 4.2 LTS Cycles Render Worker Process",
                                            "ThisIsAnApplicationNameThatNeverBreaksAnywhereAtAll",
                                            "Claude Code", "System services",
                                            "Slack Helper (Plugin) for the Workspace Desktop"};
    s.apps.resize(names.size());
    for (size_t i = 0; i < s.apps.size(); ++i) {
        AppUsage& a = s.apps[i];
        a.name = names[i];
        a.id = "proc:" + names[i];
        a.pids = {int32_t(3000 + i)};
        ProcessSample p;
        p.pid = a.pids.front();
        p.name = (i % 2 ? longUnbroken : longSpaced) + std::to_string(i);
        p.path = "/opt/" + longUnbroken + "/bin/" + p.name;
        p.cpu = 40.0 / double(i + 1);
        p.memory = GiB / (i + 1);
        p.uid = uint32_t(::getuid());
        s.processes.push_back(p);
    }
    s.sensors.ssd = 41;
    s.sensors.battery = 33;
    s.battery.temperature = 33;  // one reading, in the list and on the battery, as the sampler gives it
    s.gpu.name = "NVIDIA GeForce RTX 4090 Laptop GPU with Max-Q Design Technologies";
    s.network.interface = "enx" + std::string(40, 'a');
    s.disk.volumes = {{"root", "/", 512'000'000'000, 210'000'000'000, true},
                      {longUnbroken, "/media/ada/" + longUnbroken, 2'000'000'000'000, 9'000'000'000, false},
                      {longSpaced, "/media/ada/" + longSpaced, 64'000'000'000, 1'000'000'000, false}};
    s.bluetooth = {{"Ada's Extremely Long Named Wireless Keyboard K380", 19}, {longUnbroken, 100}};
    s.audio = {{3000, longSpaced, std::nullopt, true, false}, {3001, longUnbroken, std::nullopt, true, true}};
    // The live sessions of longNamesAgents().
    for (const auto& [pid, tool] : {std::pair{4242, "Claude Code"}, {4343, "Claude Code"}, {5151, "Codex"}}) {
        AgentSession session;
        session.pid = pid;
        session.tool = tool;
        session.folder = "/home/ada/src/" + longUnbroken + "/" + longSpaced;
        s.agents.push_back(session);
    }
    return s;
}

// Kept alerts of every kind, the app ones naming the sample's long-named apps (newest first).
inline std::vector<AlertEvent> longNamesAlerts(Date now) {
    std::vector<AlertEvent> out;
    const std::string apps[] = {longSpaced, longUnbroken};
    int minutes = 0;
    for (AlertEvent::Kind kind : allAlertKinds) {
        AlertEvent a;
        a.kind = kind;
        a.date = now - std::chrono::minutes(minutes += 7);
        const bool forApp = kind == AlertEvent::Kind::cpu || kind == AlertEvent::Kind::memoryGrowth ||
                            kind == AlertEvent::Kind::disk || kind == AlertEvent::Kind::network;
        if (forApp) {
            const std::string& app = apps[out.size() % 2];
            a.app = app;
            a.appID = "proc:" + app;
            a.title = app + " moved 3.4 GB in the last hour";
            a.detail = "That's a lot for " + app + ". Check " + longUnbroken + " if you didn't expect it.";
        } else {
            a.title = "The whole machine: " + longUnbroken;
            a.detail = "";
        }
        out.push_back(a);
    }
    return out;
}

// Live sessions whose names, folders and branches are long.
inline AgentsSnapshot longNamesAgents() {
    AgentsSnapshot a = vt::test::agents::bothLive();
    for (auto* list : {&a.claude, &a.codex})
        for (AgentCard& c : *list) {
            c.name = longSpaced + " and a little more to say about it";
            c.folder = "/home/ada/src/" + longUnbroken + "/" + longSpaced;
            c.gitBranch = "feature/" + longUnbroken;
        }
    for (auto& row : a.claudeTodayByProject) row.first = longUnbroken + row.first;
    return a;
}

// Every outside name the long-named machine and its agents show: a one-line text may be cut inside one
// of these, never in the words and figures around it.
inline std::vector<std::string> outsideNames() {
    const Snapshot s = longNamesSample();
    std::vector<std::string> names = {longSpaced, longUnbroken, longOutput, s.gpu.name, s.network.interface};
    for (const AppUsage& a : s.apps) names.push_back(a.name);
    for (const ProcessSample& p : s.processes) names.insert(names.end(), {p.name, p.path});
    for (const Volume& v : s.disk.volumes) names.insert(names.end(), {v.name, v.path});
    for (const BluetoothDevice& d : s.bluetooth) names.push_back(d.name);
    for (const AudioUse& a : s.audio) names.push_back(a.name);
    const AgentsSnapshot agents = longNamesAgents();
    for (const auto* list : {&agents.claude, &agents.codex})
        for (const AgentCard& c : *list) names.insert(names.end(), {c.name.value_or(""), c.folder.value_or(""), c.gitBranch.value_or("")});
    for (const auto& [project, tokens] : agents.claudeTodayByProject) names.push_back(project);
    return names;
}

}  // namespace vt::ui::test

/*
 * Builds a Snapshot by hand, so tests can rely on the ids, names and order of its rows. Five
 * special apps come first, and numbered tools fill the list up to the count. Each app goes in
 * together with its processes: the app holds their pids, while the samples themselves stand in one
 * flat list. Rows are added in falling order of impact, from 50 down to 2.01 at the default count.
 */
#pragma once
// A sample with three hundred app rows for the apps page's tests and benchmark: a browser with forty
// processes, the system row, an app of the system, another user's app, a coding agent, our own process
// under a row, and many plain tools, each with one process of the current user.
#include <sys/types.h>
#include <unistd.h>

#include <string>

#include "records/Snapshot.h"
#include "support/TestSupport.h"

namespace vt::ui::test {

using vt::test::noPid;

// Energy is derived from the CPU figure, so 20 gives 0.4. Fields not set here keep their defaults.
inline ProcessSample process(int32_t pid, std::string name, double cpu, uint64_t memory, uint32_t uid = ::getuid()) {
    ProcessSample p;
    p.pid = pid;
    p.name = std::move(name);
    p.cpu = cpu;
    p.memory = memory;
    p.energy = cpu / 50;
    p.uid = uid;
    return p;
}

// The count includes the five fixed apps: the default gives 295 tools, and a count below five
// still returns those five.
inline Snapshot appsSample(int count = 300) {
    Snapshot s;
    s.hiddenProcesses = 14;
    auto add = [&](AppUsage a, std::vector<ProcessSample> ps) {
        for (ProcessSample& p : ps) {
            a.pids.push_back(p.pid);
            s.processes.push_back(std::move(p));
        }
        s.apps.push_back(std::move(a));
    };
    AppUsage firefox;
    firefox.id = "/usr/share/applications/firefox.desktop";
    firefox.name = "Firefox";
    firefox.bundlePath = firefox.id;
    firefox.bundleID = "org.mozilla.firefox";
    // The app's figures are set by hand, not summed from its processes, so changing a tab leaves
    // them as they are.
    firefox.cpu = 48;
    firefox.memory = 3'000'000'000;
    firefox.energy = 4.2;
    firefox.netIn = 120'000;
    firefox.impact = 50;
    firefox.lean = Lean::memory;
    std::vector<ProcessSample> tabs;
    tabs.push_back(process(noPid(1000), "firefox-esr", 20, 900'000'000));
    // Gives 38 tabs, forty processes with the two added outside the loop; their CPU falls from
    // 39.5 to 21.
    for (int i = 1; i < 39; ++i) tabs.push_back(process(noPid(1000 + i), "Isolated Web Co", 40 - i * 0.5, 100'000'000));
    tabs.push_back(process(noPid(1100), "Web Content", 1, 50'000'000));  // the helper a search can find
    add(firefox, std::move(tabs));

    AppUsage system;
    system.id = "system";
    system.name = "System services";
    system.isSystem = true;
    system.impact = 25;
    system.cpu = 12;
    add(system, {process(1, "systemd", 0.2, 12'000'000, 0), process(2, "journald", 0.4, 30'000'000, 0)});

    AppUsage other;
    other.id = "/usr/share/applications/postgres.desktop";
    other.name = "PostgreSQL";
    other.bundlePath = other.id;
    other.impact = 12;
    other.cpu = 9;
    add(other, {process(noPid(2000), "postgres", 9, 400'000'000, ::getuid() + 1)});

    AppUsage self;
    self.id = "proc:vantory";
    self.name = "Vantory tests";
    self.impact = 8;
    add(self, {process(::getpid(), "vantory-tests", 3, 80'000'000)});

    AppUsage agent;
    agent.id = "agent:Claude Code";
    agent.name = "Claude Code";
    agent.impact = 6;
    agent.netOut = 3000;
    agent.netIn = 12000;
    agent.lean = Lean::network;
    add(agent, {process(noPid(3000), "claude", 4, 300'000'000), process(noPid(3001), "node", 1, 90'000'000),
                process(noPid(3002), "rg", 1, 9'000'000), process(noPid(3003), "bash", 0, 4'000'000)});

    for (int i = int(s.apps.size()); i < count; ++i) {
        AppUsage a;
        a.id = "proc:tool" + std::to_string(i);
        a.name = "tool " + std::to_string(i);
        // Starts at 4.95, just below the agent's 6, which keeps the falling order; it would reach
        // zero at tool 500.
        a.impact = 5.0 - i * 0.01;
        a.cpu = (i % 7) * 0.8;
        a.memory = uint64_t(i) * 1'000'000;
        a.netIn = i % 3 == 0 ? 0 : i * 10.0;
        a.path = i % 2 ? "/usr/bin/tool" : "/home/me/bin/tool";
        add(a, {process(noPid(10'000 + i), "tool" + std::to_string(i), a.cpu, a.memory)});
    }
    return s;
}

}  // namespace vt::ui::test

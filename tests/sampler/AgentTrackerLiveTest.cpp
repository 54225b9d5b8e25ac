// Watches real processes of this machine through the process sampler.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "LiveProcess.h"
#include "sampler/AgentTracker.h"
#include "sampler/AppGrouper.h"
#include "sampler/linux/DesktopEntries.h"
#include "sampler/linux/IdentifiedProcesses.h"
#include "sampler/linux/ProcessSamplerInfo.h"
#include "support/TestSupport.h"

namespace vt {

TEST(AgentTrackerLive, AProgramNamedClaudeIsASession) {
    test::TempDir dir;
    std::string claude = dir / "claude";
    std::filesystem::copy_file("/bin/sleep", claude);
    std::filesystem::permissions(claude, std::filesystem::perms::owner_all);
    char real[PATH_MAX];
    ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);

    test::LiveProcess agent({claude, "60"}, dir.path(), /*withChild=*/true);
    ASSERT_GT(agent.pid(), 0);

    IdentifiedProcesses live;
    ProcessSampler& sampler = live.sampler;
    ProcessSamplerInfo& info = live.info;
    AgentTracker tracker;
    std::vector<ProcessSample> ps;
    AgentTracker::Result result;
    int32_t child = 0;
    bool seen = test::waitFor([&] {
        ps = sampler.sample(false, false);
        child = 0;
        for (const auto& p : ps)
            if (p.ppid == agent.pid() && p.name == "sleep") child = p.pid;
        result = tracker.sessions(ps, info);
        return child != 0 && result.members.count(agent.pid()) && std::any_of(ps.begin(), ps.end(), [&](auto& p) {
                   return p.pid == agent.pid() && p.name == "claude";
               });
    });
    ASSERT_TRUE(seen) << "the agent and its child never showed up";
    if (result.members.count(::getpid()))
        GTEST_SKIP() << "these tests run inside a coding agent's process tree";

    int sessions = 0;
    for (const auto& s : result.sessions) {
        if (s.pid != agent.pid()) continue;
        ++sessions;
        EXPECT_EQ(s.tool, "Claude Code");
        EXPECT_EQ(s.folder, std::string(real));
        EXPECT_EQ(s.processCount, 2);
        EXPECT_TRUE(s.started.has_value());
    }
    EXPECT_EQ(sessions, 1);
    EXPECT_EQ(result.members[child], "Claude Code");

    AppGrouper grouper(DesktopEntries::lookup);
    auto rows = grouper.group(ps, info, result.members, CPUStat{}, MemoryStat{}, sampler.hidden());
    const AppUsage* row = nullptr;
    for (const auto& r : rows)
        if (r.id == "agent:Claude Code") row = &r;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, "Claude Code");
    for (int32_t pid : {static_cast<int32_t>(agent.pid()), child})
        EXPECT_NE(std::find(row->pids.begin(), row->pids.end(), pid), row->pids.end()) << pid;
}

}  // namespace vt

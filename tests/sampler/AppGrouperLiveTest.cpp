// Groups real processes of this machine through the process sampler.
#include <gtest/gtest.h>

#include "LiveProcess.h"
#include "sampler/AgentTracker.h"
#include "sampler/AppGrouper.h"
#include "sampler/linux/DesktopEntries.h"
#include "sampler/linux/IdentifiedProcesses.h"
#include "sampler/linux/ProcessSamplerInfo.h"
#include "support/TestSupport.h"

namespace vt {

TEST(AppGrouperLive, AServerScriptUnderAShellHasItsOwnRow) {
    test::TempDir dir;
    test::LiveProcess shell({"/bin/dash", "-c", "/usr/bin/python3 -m http.server 0 --bind 127.0.0.1"}, dir.path());
    ASSERT_GT(shell.pid(), 0);

    IdentifiedProcesses live;
    ProcessSampler& sampler = live.sampler;
    ProcessSamplerInfo& info = live.info;
    std::vector<ProcessSample> ps;
    int32_t python = 0;
    bool seen = test::waitFor([&] {
        ps = sampler.sample(false, false);
        python = 0;
        for (const auto& p : ps) {
            if (p.ppid != shell.pid() || p.name.rfind("python", 0) != 0) continue;
            auto args = info.arguments(p.pid);
            if (std::find(args.begin(), args.end(), "http.server") != args.end()) python = p.pid;
        }
        return python != 0;
    });
    ASSERT_TRUE(seen) << "the server never showed up under the shell";

    AgentTracker tracker;
    auto agents = tracker.sessions(ps, info);
    AppGrouper grouper(DesktopEntries::lookup);
    auto rows = grouper.group(ps, info, agents.members, CPUStat{}, MemoryStat{}, sampler.hidden());
    std::string rowOfPython, rowOfShell;
    for (const auto& r : rows) {
        for (int32_t pid : r.pids) {
            if (pid == python) rowOfPython = r.id;
            if (pid == shell.pid()) rowOfShell = r.id;
        }
    }
    if (agents.members.count(python)) GTEST_SKIP() << "these tests run inside a coding agent's process tree";
    EXPECT_EQ(rowOfPython, "proc:python3 http.server");
    EXPECT_NE(rowOfShell, rowOfPython);  // the shell itself joins whatever started it
}

}  // namespace vt

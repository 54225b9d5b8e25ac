// Groups real processes of this machine through the process sampler.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "LiveProcess.h"
#include "TestCgroups.h"
#include "base/Files.h"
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


// Run as root, as here: a build started from the person's login session (sudo make) is their work,
// and the ssh server's stand-in in a service of the system stays part of the system.
TEST(AppGrouperLive, ARootBuildInTheLoginSessionIsWorkAndARootServiceIsTheSystems) {
    test::TempDir dir;
    // Made first, so they are removed once the processes in them have gone.
    test::TestCgroups cgroups;
    // Programs of names no other process has, so each has a row of its own; the service waits on a
    // pipe nobody opens, with no child to outlive it.
    for (const char* copy : {"vt-build", "vt-sshd"}) std::filesystem::copy_file("/bin/dash", dir / copy);
    ASSERT_EQ(::mkfifo((dir / "never").c_str(), 0600), 0);
    test::LiveProcess build({dir / "vt-build", "-c", "while :; do :; done"}, dir.path());
    test::LiveProcess service({dir / "vt-sshd", "-c", "read x < never"}, dir.path());
    ASSERT_GT(build.pid(), 0);
    ASSERT_GT(service.pid(), 0);
    const std::string session = "/user.slice/user-0.slice/session-" + std::to_string(::getpid()) + ".scope";
    const std::string unit = "/system.slice/vt-sshd-" + std::to_string(::getpid()) + ".service";
    if (!cgroups.move(build.pid(), session) || !cgroups.move(service.pid(), unit))
        GTEST_SKIP() << "needs root and cgroups that no systemd manages";

    IdentifiedProcesses live;
    std::vector<ProcessSample> ps;
    ASSERT_TRUE(test::waitFor([&] {
        ps = live.sampler.sample(false, false);
        auto named = [&](const char* name) {
            return std::any_of(ps.begin(), ps.end(), [&](const ProcessSample& p) { return p.name == name; });
        };
        return named("vt-build") && named("vt-sshd");
    }));
    EXPECT_EQ(live.info.cgroup(build.pid()), session);
    EXPECT_EQ(live.info.cgroup(service.pid()), unit);
    for (uint32_t self : {0u, 1000u}) {
        AppGrouper grouper(DesktopEntries::lookup, self);
        auto rows = grouper.group(ps, live.info, {}, CPUStat{}, MemoryStat{}, 0);
        std::map<std::string, bool> system;
        for (const auto& r : rows) system[r.id] = r.isSystem;
        EXPECT_FALSE(system.at("proc:vt-build")) << "run as " << self;
        EXPECT_TRUE(system.at("system:vt-sshd")) << "run as " << self;
    }
}

}  // namespace vt

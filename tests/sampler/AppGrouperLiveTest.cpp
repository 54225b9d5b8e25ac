// Groups real processes of this machine through the process sampler.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "LiveProcess.h"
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

namespace {

// Control groups made for a test in the hierarchy the process sampler reads (the "name=systemd" one of
// a hybrid machine whose unified line is "/", else the unified one), and removed again with it. Only
// where no systemd runs: the cgroups of a machine it manages are its own.
class TestCgroups {
public:
    TestCgroups() {
        if (::geteuid() != 0 || std::filesystem::exists("/run/systemd/system")) return;
        auto own = readFile("/proc/self/cgroup");
        auto mounts = readFile("/proc/self/mountinfo");
        if (!own || !mounts) return;
        const bool unifiedRoot = own->find("0::/\n") != std::string::npos || own->find("0::") == std::string::npos;
        std::string named, unified;
        for (std::string_view line : split(*mounts, '\n')) {
            auto fields = split(line, ' ');
            auto dash = std::find(fields.begin(), fields.end(), "-");
            if (fields.size() < 5 || dash == fields.end() || dash + 3 >= fields.end()) continue;
            if (dash[1] == "cgroup" && dash[3].find("name=systemd") != std::string_view::npos) named = fields[4];
            if (dash[1] == "cgroup2") unified = fields[4];
        }
        mount_ = unifiedRoot && !named.empty() ? named : unified;
    }
    ~TestCgroups() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::rmdir(it->c_str());
    }
    TestCgroups(const TestCgroups&) = delete;
    TestCgroups& operator=(const TestCgroups&) = delete;

    // Moves `pid` into the cgroup `path` ("/system.slice/x.service"), making its folders; false when
    // that cannot be done here.
    bool move(pid_t pid, const std::string& path) {
        if (mount_.empty()) return false;
        std::string dir = mount_;
        for (std::string_view part : split(path, '/')) {
            if (part.empty()) continue;
            dir += "/" + std::string(part);
            if (::mkdir(dir.c_str(), 0755) == 0) made_.push_back(dir);
            else if (errno != EEXIST) return false;
        }
        const int fd = ::open((dir + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const std::string text = std::to_string(pid);
        const bool moved = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        return moved;
    }

private:
    std::string mount_;
    std::vector<std::string> made_;
};

}  // namespace

// Run as root, as here: a build started from the person's login session (sudo make) is their work,
// and the ssh server's stand-in in a service of the system stays part of the system.
TEST(AppGrouperLive, ARootBuildInTheLoginSessionIsWorkAndARootServiceIsTheSystems) {
    test::TempDir dir;
    // Made first, so they are removed once the processes in them have gone.
    TestCgroups cgroups;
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

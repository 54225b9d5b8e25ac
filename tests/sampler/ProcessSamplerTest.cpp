// The process sampler against a small hand-made /proc tree (tests/fixtures/linux/procs/basic), copied
// into a temporary folder so each test can move counters between two samples.
#include "sampler/linux/ProcessSampler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/Files.h"
#include "sampler/linux/ProcessSamplerInfo.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

class ProcessSamplerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(test::fixture("linux/procs/basic"), dir.path(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // The fixture's processes belong to whoever runs the test, so their `io` is ours to read.
        std::string uid = std::to_string(geteuid());
        for (const auto& pid : listDir(dir / "proc")) {
            std::string status = dir / ("proc/" + pid + "/status");
            auto text = readFile(status);
            if (!text) continue;
            auto at = text->find("Uid:");
            auto nl = text->find('\n', at);
            text->replace(at, nl - at, "Uid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid);
            dir.write("proc/" + pid + "/status", *text);
        }
    }

    // Rewrites a process's stat line (in place, as the kernel's file would change under a kept descriptor).
    void writeStat(int pid, const std::string& comm, uint64_t utime, uint64_t stime, uint64_t start,
                   int ppid = 1, char state = 'S') {
        dir.write("proc/" + std::to_string(pid) + "/stat",
                  std::to_string(pid) + " (" + comm + ") " + state + " " + std::to_string(ppid) +
                      " 1 1 0 -1 4194304 10 0 0 0 " + std::to_string(utime) + " " + std::to_string(stime) +
                      " 0 0 20 0 1 0 " + std::to_string(start) + " 10000000 250 18446744073709551615\n");
    }
    void writeIo(int pid, uint64_t read, uint64_t write) {
        dir.write("proc/" + std::to_string(pid) + "/io", "rchar: 1\nwchar: 1\nread_bytes: " + std::to_string(read) +
                                                             "\nwrite_bytes: " + std::to_string(write) + "\n");
    }

    std::map<int, ProcessSample> sample(ProcessSampler& s, bool network = false, bool gpu = false) {
        std::map<int, ProcessSample> out;
        for (auto& p : s.sample(network, gpu)) out[p.pid] = p;
        return out;
    }

    SysRoot root() const { return SysRoot::at(dir.path()); }

    test::TempDir dir;
    FakeClock clock;
};

TEST_F(ProcessSamplerFixture, FirstSightGivesZeroRatesAndTheSecondGivesRates) {
    ProcessSampler s(root(), clock);
    auto first = sample(s);
    ASSERT_TRUE(first.count(100));
    const long page = sysconf(_SC_PAGESIZE);
    EXPECT_EQ(first[100].memory, static_cast<uint64_t>((250 - 50) * page));  // resident minus shared
    EXPECT_EQ(first[100].cpu, 0);
    EXPECT_EQ(first[100].diskRead, 0);
    EXPECT_EQ(first[100].diskWrite, 0);

    clock.advance(2);
    writeStat(100, "editor", 150 + 150, 50 + 50, 1000);  // 2 s of CPU time (100 ticks/s) in 2 s
    writeIo(100, 4096 + 8000, 8192 + 2000);
    auto second = sample(s);
    const double tck = static_cast<double>(sysconf(_SC_CLK_TCK));
    EXPECT_NEAR(second[100].cpu, 200.0 / tck / 2 * 100, 1e-9);
    EXPECT_NEAR(second[100].diskRead, 4000, 1e-9);
    EXPECT_NEAR(second[100].diskWrite, 1000, 1e-9);
    EXPECT_EQ(second[200].cpu, 0);  // counters unchanged

    // No time passed: the rates of the last reading stand, whatever the counters did.
    writeStat(100, "editor", 400, 100, 1000);
    EXPECT_NEAR(sample(s)[100].cpu, 200.0 / tck / 2 * 100, 1e-9);
}

TEST_F(ProcessSamplerFixture, AReadingSoonAfterTheLastKeepsItsRates) {
    // An extra sample a fifth of a second after a tick (an agents request): one clock tick of CPU time
    // would read 5 %, more than an idle process uses.
    ProcessSampler s(root(), clock);
    sample(s);
    const double tck = static_cast<double>(sysconf(_SC_CLK_TCK));
    clock.advance(2);
    writeStat(100, "editor", 150 + 10, 50, 1000);
    writeIo(100, 4096 + 2000, 8192);
    auto tick = sample(s)[100];
    EXPECT_NEAR(tick.cpu, 10 / tck / 2 * 100, 1e-9);
    EXPECT_NEAR(tick.diskRead, 1000, 1e-9);

    clock.advance(0.2);
    writeStat(100, "editor", 150 + 10 + 1, 50, 1000);
    writeIo(100, 4096 + 2000 + 5000, 8192);
    auto soon = sample(s)[100];
    EXPECT_NEAR(soon.cpu, tick.cpu, 1e-9);
    EXPECT_NEAR(soon.diskRead, tick.diskRead, 1e-9);

    // The next tick measures from the last full reading, over the 2 s since it.
    clock.advance(1.8);
    writeStat(100, "editor", 150 + 10 + 4, 50, 1000);
    auto next = sample(s)[100];
    EXPECT_NEAR(next.cpu, 4 / tck / 2 * 100, 1e-9);
    EXPECT_NEAR(next.diskRead, 2500, 1e-9);
}

TEST_F(ProcessSamplerFixture, AProcessWithoutARateTakesOneAQuarterSecondAfterItsFirstReading) {
    // The sampler's first read primes every process and measures it a quarter second later, so that
    // the first sample's apps show what they use rather than 0 %.
    ProcessSampler s(root(), clock);
    sample(s);
    const double tck = static_cast<double>(sysconf(_SC_CLK_TCK));
    const uint64_t quarter = static_cast<uint64_t>(tck / 4);  // one core's ticks in 0.25 s

    // A tenth of a second tells nothing yet: no rate, and the next reading is still measured from the first.
    clock.advance(0.1);
    writeStat(100, "editor", 150 + quarter / 2, 50, 1000);
    EXPECT_EQ(sample(s)[100].cpu, 0);

    clock.advance(0.15);
    writeStat(100, "editor", 150 + quarter, 50, 1000);
    writeIo(100, 4096 + 1000, 8192);
    auto first = sample(s)[100];
    EXPECT_NEAR(first.cpu, static_cast<double>(quarter) / tck / 0.25 * 100, 1e-9);
    EXPECT_NEAR(first.cpu, 100, 5);
    EXPECT_NEAR(first.diskRead, 4000, 1e-9);
    // Once it has a rate, a reading that soon after keeps it.
    clock.advance(0.25);
    writeStat(100, "editor", 150 + quarter, 50, 1000);
    EXPECT_NEAR(sample(s)[100].cpu, first.cpu, 1e-9);
}

// The time as a loaded machine hands it to a scan: once held up, the scan stops for `pause` seconds right
// after reading its first process, and the processes after it are read that much later.
class HeldUpClock final : public Clock {
public:
    Date now() const override { return clock.now(); }
    double uptime() const override { return clock.uptime() + (held && readings++ > 0 ? pause : 0); }
    void holdUp(double seconds) {
        held = true;
        pause = seconds;
        readings = 0;
    }

    FakeClock clock;

private:
    bool held = false;
    double pause = 0;
    mutable int readings = 0;
};

TEST_F(ProcessSamplerFixture, EachRateIsOverTheTimeBetweenItsOwnReadings) {
    for (const char* pid : {"1", "200", "300"}) fs::remove_all(dir / (std::string("proc/") + pid));
    HeldUpClock held;
    ProcessSampler s(root(), held);
    std::vector<int32_t> order;
    for (const auto& p : s.sample(false, false)) order.push_back(p.pid);
    ASSERT_EQ(order.size(), 2u);  // 100 and 400, in the order the folder lists them

    // Both ran flat out on one core: the first for the 2 s between its readings, the one read after the
    // 0.7-s hold-up for 2.7 s.
    const double tck = static_cast<double>(sysconf(_SC_CLK_TCK));
    held.clock.advance(2);
    held.holdUp(0.7);
    for (int32_t pid : order) {
        const uint64_t ran = static_cast<uint64_t>((pid == order[0] ? 2 : 2.7) * tck);
        if (pid == 100) writeStat(100, "editor", 150 + ran, 50, 1000);
        else writeStat(400, "3d-viewer", 80 + ran, 20, 1300, 1, 'R');
    }
    auto second = sample(s);
    EXPECT_NEAR(second[100].cpu, 100, 1e-6);
    EXPECT_NEAR(second[400].cpu, 100, 1e-6);
}

TEST_F(ProcessSamplerFixture, CounterGoingBackwardsGivesZero) {
    ProcessSampler s(root(), clock);
    sample(s);
    clock.advance(1);
    writeStat(100, "editor", 10, 5, 1000);  // below 150 + 50
    writeIo(100, 0, 0);
    auto p = sample(s)[100];
    EXPECT_EQ(p.cpu, 0);
    EXPECT_EQ(p.diskRead, 0);
    EXPECT_EQ(p.diskWrite, 0);
}

TEST_F(ProcessSamplerFixture, ReusedPidStartsFresh) {
    ProcessSampler s(root(), clock);
    sample(s);
    EXPECT_EQ(s.identity(100)->name, "editor");
    clock.advance(2);
    // Pid 100 now holds another program, started later, with far smaller counters.
    writeStat(100, "other", 3, 1, 5000);
    dir.write("proc/100/cmdline", std::string("other\0-x\0", 9));
    fs::remove(dir / "proc/100/exe");
    fs::create_symlink("/usr/bin/other", dir / "proc/100/exe");
    writeIo(100, 10, 10);
    auto p = sample(s)[100];
    EXPECT_EQ(p.name, "other");
    EXPECT_EQ(p.cpu, 0);
    EXPECT_EQ(p.diskRead, 0);
    EXPECT_EQ(s.identity(100)->startTicks, 5000u);
    EXPECT_EQ(s.argumentsOf(100), (std::vector<std::string>{"other", "-x"}));

    // Born since the last call, so measured first and identified at the next; its disk counters are
    // first read then, its CPU counters were read at once.
    clock.advance(1);
    writeStat(100, "other", 3 + 20, 1, 5000);
    writeIo(100, 10 + 500, 10);
    p = sample(s)[100];
    EXPECT_GT(p.cpu, 0);
    EXPECT_EQ(p.path, "/usr/bin/other");
    EXPECT_EQ(p.diskRead, 0);
    clock.advance(1);
    writeIo(100, 10 + 500 + 300, 10);
    EXPECT_NEAR(sample(s)[100].diskRead, 300, 1e-9);
}

TEST_F(ProcessSamplerFixture, IdentityOfEachKindOfProcess) {
    ProcessSampler s(root(), clock);
    auto all = sample(s);
    // Kernel threads (kthreadd, a kworker) and the zombie are skipped; pid 0 never shows.
    EXPECT_FALSE(all.count(2));
    EXPECT_FALSE(all.count(3));
    EXPECT_FALSE(all.count(50));
    EXPECT_EQ(s.identity(2), nullptr);
    EXPECT_EQ(all.size(), 5u);

    const ProcessSample& editor = all[100];
    EXPECT_EQ(editor.path, "/usr/bin/editor");  // " (deleted)" stripped
    EXPECT_EQ(editor.name, "editor");
    EXPECT_EQ(editor.ppid, 1);
    EXPECT_EQ(editor.uid, geteuid());
    ASSERT_TRUE(editor.started);
    EXPECT_NEAR(unixSeconds(*editor.started), 1700000000 + 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)), 1e-3);

    const ProcessIdentity* weird = s.identity(200);
    ASSERT_NE(weird, nullptr);
    EXPECT_EQ(weird->comm, "we ird) (x");  // parsed up to the last ")"
    EXPECT_EQ(weird->ppid, 100);
    EXPECT_EQ(all[200].name, "we ird) (x");
    EXPECT_EQ(weird->cgroup,
              "/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Terminal.slice/"
              "vte-spawn-1.scope");

    // No readable exe link: the absolute argv[0] stands in.
    EXPECT_EQ(all[300].path, "/usr/bin/python3.11");
    EXPECT_EQ(all[300].name, "python3.11");
    // An executable whose name starts with a digit is named by the name it was started under.
    EXPECT_EQ(all[400].name, "3d-viewer");
    // Hybrid hierarchy: "0::/" says nothing, the name=systemd line does.
    EXPECT_EQ(s.identity(400)->cgroup, "/user.slice/user-1000.slice/session-2.scope");
}

TEST_F(ProcessSamplerFixture, PidOfAnExitedKernelThreadTakenByANewProcess) {
    ProcessSampler s(root(), clock);
    EXPECT_FALSE(sample(s).count(3));  // a kworker: skipped, and not read again for a while
    // Before the next call the kworker exits and a user process gets its pid: a new /proc/3 folder.
    fs::copy(dir / "proc/100", dir / "new3", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::remove_all(dir / "proc/3");
    fs::rename(dir / "new3", dir / "proc/3");
    writeStat(3, "worker", 5, 5, 9000);
    clock.advance(1);
    auto all = sample(s);
    ASSERT_TRUE(all.count(3));
    EXPECT_EQ(all[3].name, "worker");  // new since the last call: its command name, for now
    EXPECT_EQ(all[3].cpu, 0);
    clock.advance(1);
    EXPECT_EQ(sample(s)[3].name, "editor");
}

TEST_F(ProcessSamplerFixture, IdentityIsReadOncePerProcessAndAgainAfterAnExec) {
    ProcessSampler s(root(), clock);
    int resolved = 0;
    s.setAppResolver([&](const ProcessIdentity& id) -> std::optional<std::string> {
        ++resolved;
        if (id.pid == 100) return "/usr/share/applications/editor.desktop";
        return std::nullopt;
    });
    auto first = sample(s);
    EXPECT_EQ(resolved, 5);
    EXPECT_EQ(first[100].appPath, "/usr/share/applications/editor.desktop");
    // The arguments are read when first asked for, and kept.
    EXPECT_TRUE(s.identity(100)->args.empty());
    EXPECT_EQ(s.argumentsOf(100), (std::vector<std::string>{"editor", "notes.txt"}));

    dir.write("proc/100/cmdline", std::string("changed\0", 8));
    clock.advance(1);
    auto second = sample(s);
    EXPECT_EQ(resolved, 5);  // nothing re-read for unchanged processes
    EXPECT_EQ(s.argumentsOf(100), (std::vector<std::string>{"editor", "notes.txt"}));
    EXPECT_EQ(second[100].appPath, "/usr/share/applications/editor.desktop");

    writeStat(100, "changed", 150, 50, 1000);  // same process, new command name: it ran another program
    clock.advance(1);
    sample(s);
    EXPECT_EQ(resolved, 6);
    EXPECT_EQ(s.argumentsOf(100), (std::vector<std::string>{"changed"}));
    EXPECT_EQ(s.argumentsOf(999), (std::vector<std::string>{}));  // never sampled, and no such process
}

TEST_F(ProcessSamplerFixture, NumberedExecutableIsReadAgainUntilItsArgumentsShow) {
    // Caught inside exec: the new program's name, no argument area yet.
    dir.write("proc/400/cmdline", "");
    ProcessSampler s(root(), clock);
    EXPECT_EQ(sample(s)[400].name, "3d-viewer-2");
    dir.write("proc/400/cmdline", std::string("3d-viewer\0--gl\0", 15));
    clock.advance(1);
    EXPECT_EQ(sample(s)[400].name, "3d-viewer");
    EXPECT_EQ(s.identity(400)->args, (std::vector<std::string>{"3d-viewer", "--gl"}));
}

TEST_F(ProcessSamplerFixture, NewProcessIsMeasuredAtOnceAndIdentifiedAtItsNextCall) {
    ProcessSampler s(root(), clock);
    std::vector<int32_t> resolved;
    s.setAppResolver([&](const ProcessIdentity& id) -> std::optional<std::string> {
        resolved.push_back(id.pid);
        return std::nullopt;
    });
    sample(s);
    resolved.clear();
    const size_t kept = s.openDescriptors();

    // Pid 500 starts after that call: a child of the shell at 200, which it runs a tool for. The
    // kernel shows its owner on its folder; the figure in `status` is not what is read.
    fs::copy(dir / "proc/100", dir / "proc/500", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    writeStat(500, "grep", 4, 1, 6000, 200);
    fs::remove(dir / "proc/500/exe");
    fs::create_symlink("/usr/bin/grep", dir / "proc/500/exe");
    dir.write("proc/500/cgroup", "0::/user.slice/user-1000.slice/session-9.scope\n");
    dir.write("proc/500/status", "Name:\tgrep\nUid:\t4242\t4242\t4242\t4242\n");
    clock.advance(2);
    auto second = sample(s);
    ASSERT_TRUE(second.count(500));
    const ProcessSample& born = second[500];
    EXPECT_EQ(born.name, "grep");
    EXPECT_EQ(born.path, "");
    EXPECT_EQ(born.appPath, std::nullopt);
    EXPECT_EQ(born.uid, geteuid());
    EXPECT_EQ(born.memory, static_cast<uint64_t>((250 - 50) * sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(born.cpu, 0);
    EXPECT_TRUE(resolved.empty());
    ASSERT_NE(s.identity(500), nullptr);
    EXPECT_TRUE(s.identity(500)->provisional);
    EXPECT_EQ(s.identity(500)->cgroup, s.identity(200)->cgroup);  // the one it was forked into
    EXPECT_EQ(s.openDescriptors(), kept);  // none kept for a process that may be gone by the next call

    clock.advance(2);
    writeStat(500, "grep", 4 + 100, 1, 6000, 200);
    writeIo(500, 1000, 0);
    auto third = sample(s);
    EXPECT_EQ(third[500].path, "/usr/bin/grep");
    EXPECT_NEAR(third[500].cpu, 100 / static_cast<double>(sysconf(_SC_CLK_TCK)) / 2 * 100, 1e-9);
    EXPECT_EQ(third[500].diskRead, 0);
    EXPECT_EQ(resolved, (std::vector<int32_t>{500}));
    EXPECT_FALSE(s.identity(500)->provisional);
    EXPECT_EQ(s.identity(500)->cgroup, "/user.slice/user-1000.slice/session-9.scope");
    EXPECT_GT(s.openDescriptors(), kept);

    clock.advance(2);
    writeIo(500, 1000 + 6000, 0);
    EXPECT_NEAR(sample(s)[500].diskRead, 3000, 1e-9);
    EXPECT_EQ(resolved.size(), 1u);
}

TEST_F(ProcessSamplerFixture, ResponsiblePidIsTheNearestAncestorWithAnAppInTheSameCgroup) {
    ProcessSampler s(root(), clock);
    s.setAppResolver([](const ProcessIdentity& id) -> std::optional<std::string> {
        if (id.pid == 100 || id.pid == 1) return "/usr/share/applications/x.desktop";
        return std::nullopt;
    });
    sample(s);
    EXPECT_EQ(s.responsiblePid(200), 100);  // parent, same scope
    EXPECT_EQ(s.responsiblePid(300), 100);
    EXPECT_EQ(s.responsiblePid(100), std::nullopt);  // pid 1 has an app but lives in another cgroup
    EXPECT_EQ(s.responsiblePid(400), std::nullopt);
    EXPECT_EQ(s.responsiblePid(12345), std::nullopt);
}

TEST_F(ProcessSamplerFixture, SameCgroupComparesTheKeptPaths) {
    ProcessSampler s(root(), clock);
    ProcessSamplerInfo info(s, root());
    sample(s);
    EXPECT_TRUE(info.sameCgroup(200, 300));
    EXPECT_TRUE(info.sameCgroup(100, 200));
    EXPECT_FALSE(info.sameCgroup(100, 1));
    EXPECT_FALSE(info.sameCgroup(400, 200));  // its hybrid systemd path against a v2 one
    EXPECT_TRUE(info.sameCgroup(2, 12345));   // a kernel thread and no process: neither has one
    EXPECT_FALSE(info.sameCgroup(1, 12345));
    // The same answers as comparing the paths themselves, for every pair.
    const int32_t pids[] = {1, 2, 3, 50, 100, 200, 300, 400, 12345};
    for (int32_t a : pids)
        for (int32_t b : pids) EXPECT_EQ(info.sameCgroup(a, b), info.cgroup(a) == info.cgroup(b)) << a << " " << b;
}

TEST_F(ProcessSamplerFixture, GpuShareFromDrmClientsCappedAtOne) {
    ProcessSampler s(root(), clock);
    EXPECT_EQ(sample(s, false, true)[400].gpu, 0);  // first read primes
    clock.advance(2);
    auto info = [&](uint64_t render, uint64_t video) {
        dir.write("proc/400/fdinfo/5", "drm-client-id:\t7\ndrm-engine-render:\t" + std::to_string(render) +
                                           " ns\ndrm-engine-capacity-video:\t2\ndrm-engine-video:\t" +
                                           std::to_string(video) + " ns\n");
    };
    info(1'500'000'000, 1'000'000'000);  // 1 s more over 2 s
    EXPECT_NEAR(sample(s, false, true)[400].gpu, 0.5, 1e-9);
    clock.advance(1);
    EXPECT_NEAR(sample(s, false, false)[400].gpu, 0.5, 1e-9);  // no GPU read: the last share stays
    info(9'500'000'000, 1'000'000'000);
    EXPECT_EQ(sample(s, false, true)[400].gpu, 1);
    EXPECT_EQ(sample(s, false, true)[100].gpu, 0);
}

TEST_F(ProcessSamplerFixture, EnergyIsTheMachinePowerSharedByCpu) {
    ProcessSampler s(root(), clock);
    sample(s);
    EXPECT_EQ(sample(s)[100].energy, 0);
    clock.advance(1);
    writeStat(100, "editor", 150 + 10, 50, 1000);
    writeStat(200, "we ird) (x", 40 + 30, 10, 1100, 100);
    s.setMachinePower(8.0);
    auto all = sample(s);
    EXPECT_NEAR(all[100].energy, 2.0, 1e-9);
    EXPECT_NEAR(all[200].energy, 6.0, 1e-9);
    EXPECT_EQ(all[300].energy, 0);
    clock.advance(1);
    s.setMachinePower(std::nullopt);
    writeStat(100, "editor", 150 + 20, 50, 1000);
    EXPECT_EQ(sample(s)[100].energy, 0);
}

TEST_F(ProcessSamplerFixture, ExitedProcessesAreNeitherHiddenNorKept) {
    ProcessSampler s(root(), clock);
    sample(s);
    ASSERT_NE(s.identity(300), nullptr);
    const size_t fdsBefore = s.openDescriptors();
    fs::remove_all(dir / "proc/300");
    fs::create_directories(dir / "proc/301");  // listed, but gone before its files could be read
    auto all = sample(s);
    EXPECT_FALSE(all.count(300));
    EXPECT_FALSE(all.count(301));
    EXPECT_EQ(s.hidden(), 0);
    EXPECT_EQ(s.identity(300), nullptr);
    EXPECT_LT(s.openDescriptors(), fdsBefore);
}

TEST_F(ProcessSamplerFixture, OutOfDescriptorsFallsBackToOpeningEachTime) {
    fs::copy(dir / "proc/100", dir / "proc/500", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    writeStat(500, "late", 1, 1, 7000);
    fs::rename(dir / "proc/500", dir / "later");
    // In a child, whose descriptor table the test may fill up.
    pid_t child = fork();
    if (child == 0) {
        rlimit lim{4200, 4200};
        if (setrlimit(RLIMIT_NOFILE, &lim) != 0) _exit(2);
        ProcessSampler s(root(), clock);
        if (s.sample(false, false).size() != 5 || s.openDescriptors() == 0) _exit(3);
        while (dup(0) >= 0) {
        }
        fs::rename(dir / "later", dir / "proc/500");  // a new process, with no descriptor left to open its files
        auto all = s.sample(false, false);
        bool late = false;
        for (const auto& p : all) late = late || (p.pid == 500 && p.memory > 0);
        _exit(all.size() == 6 && late ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ProcessSamplerFixture, ArgumentsAndWorkingFolder) {
    EXPECT_EQ(ProcessSampler::arguments(100, root()), (std::vector<std::string>{"editor", "notes.txt"}));
    EXPECT_TRUE(ProcessSampler::arguments(2, root()).empty());  // kernel thread
    EXPECT_TRUE(ProcessSampler::arguments(999, root()).empty());
    EXPECT_EQ(ProcessSampler::workingFolder(300, root()), "/home/me");
    EXPECT_EQ(ProcessSampler::workingFolder(100, root()), std::nullopt);  // "/"
    EXPECT_EQ(ProcessSampler::workingFolder(999, root()), std::nullopt);
}

TEST(ProcessSamplerParts, CgroupPathForms) {
    struct Case {
        const char* file;
        const char* path;
    } cases[] = {
        {"0::/user.slice/app.slice/a.scope\n", "/user.slice/app.slice/a.scope"},
        {"12:pids:/x\n1:name=systemd:/user.slice/s.scope\n0::/\n", "/user.slice/s.scope"},
        {"1:name=systemd:/user.slice/s.scope\n", "/user.slice/s.scope"},
        {"0::/\n", "/"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cgroupPath(c.file), c.path) << c.file;
}

}  // namespace
}  // namespace vt

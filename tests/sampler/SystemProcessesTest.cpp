// Whose a system account's process is where the cgroups tell nothing: the consoles a getty, a display
// manager or a supervisor holds, a supervisor's logger, a job its login left, a container seen with the
// host's cgroup paths; and what a cgroup path says, read below the container this program runs in.
#include "sampler/SystemProcess.h"

#include <gtest/gtest.h>

#include <map>

#include "FakeProcessInfo.h"
#include "sampler/AppGrouper.h"
#include "sampler/SessionMarks.h"
#include "sampler/linux/DesktopEntries.h"

namespace vt {
namespace {

using test::proc;
using SystemProcess::Cgroup;

const std::string dockerA = "/docker/4f1c0e9a2b3d4c5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d";
const std::string dockerB = "/docker/9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b3a291807f6e5d4c3b2a19080f7e6d5c4";
const std::string podman = "/machine.slice/libpod-5d2a77e1c1c0f8aa73e4bb0d4b3b5e2c7c3a4d1e9f0a8b7c6d5e4f3a2b1c0d9e.scope";

TEST(SystemProcesses, ACgroupIsReadBelowTheContainerThisProgramRunsIn) {
    EXPECT_EQ(SystemProcess::containerOf(dockerA), dockerA);
    EXPECT_EQ(SystemProcess::containerOf(dockerA + "/system.slice/cron.service"), dockerA);
    EXPECT_EQ(SystemProcess::containerOf(podman + "/container"), podman);
    EXPECT_EQ(SystemProcess::containerOf("/system.slice/docker-0e5b.scope"), "/system.slice/docker-0e5b.scope");
    EXPECT_EQ(SystemProcess::containerOf("/docker"), "");
    EXPECT_EQ(SystemProcess::containerOf("/system.slice/docker.service"), "");
    EXPECT_EQ(SystemProcess::containerOf("/user.slice/user-1000.slice/session-2.scope"), "");

    const struct {
        std::string path, root;
        Cgroup says;
    } cases[] = {
        // To the host, a container is someone's workload, and so is a login session.
        {dockerA, "", Cgroup::work},
        {podman + "/container", "", Cgroup::work},
        {"/user.slice/user-1000.slice/session-2.scope", "", Cgroup::work},
        {"/system.slice/ssh.service", "", Cgroup::system},
        {"/", "", Cgroup::untold},
        // Inside the container, its own group tells nothing of whose its processes are; what its own
        // systemd made below it does. Another container is still a workload.
        {dockerA, dockerA, Cgroup::untold},
        {dockerA + "/system.slice/cron.service", dockerA, Cgroup::system},
        {dockerA + "/user.slice/user-0.slice/session-1.scope", dockerA, Cgroup::work},
        {dockerB, dockerA, Cgroup::work},
        {dockerA + "0", dockerA, Cgroup::work},  // a container whose name merely begins alike
        {podman + "/container", podman, Cgroup::untold},
        {"/user.slice/user-1000.slice/user@1000.service/user.slice/" + podman.substr(14), "", Cgroup::work},
    };
    for (const auto& c : cases) EXPECT_EQ(SystemProcess::says(c.path, c.root), c.says) << c.path << " in " << c.root;
}

TEST(SystemProcesses, OnlyUnix98PseudoTerminalsArePseudoTerminals) {
    EXPECT_TRUE(SystemProcess::pseudoTerminal(0x8800));   // /dev/pts/0
    EXPECT_TRUE(SystemProcess::pseudoTerminal(0x8f00 | 0x3f));
    EXPECT_TRUE(SystemProcess::pseudoTerminal(0x100000 | 0x8800 | 0x01));  // /dev/pts/257: minor above 255
    EXPECT_FALSE(SystemProcess::pseudoTerminal(0x407));   // /dev/tty7
    EXPECT_FALSE(SystemProcess::pseudoTerminal(0x440));   // /dev/ttyS0
    EXPECT_FALSE(SystemProcess::pseudoTerminal(0x501));   // /dev/console
    EXPECT_FALSE(SystemProcess::pseudoTerminal(0));
}

struct Want {
    bool system;
    bool leftBehind = false;
};

// What each copy of the program makes of each process's row: whether it is the system's, and whether
// only for want of a sign of whose it is.
void expectRows(const std::vector<ProcessSample>& ps, const test::FakeProcessInfo& info, uint32_t self, int32_t own,
                const std::map<int32_t, Want>& want) {
    AppGrouper grouper(DesktopEntries::lookup, self, own);
    const std::vector<AppUsage> rows = grouper.group(ps, info, {}, CPUStat{}, MemoryStat{}, 0);
    for (const auto& [pid, w] : want) {
        auto r = std::find_if(rows.begin(), rows.end(), [pid](const AppUsage& a) {
            return std::find(a.pids.begin(), a.pids.end(), pid) != a.pids.end();
        });
        ASSERT_NE(r, rows.end()) << pid;
        EXPECT_EQ(r->isSystem, w.system) << r->id << " (pid " << pid << ") run as " << self;
        EXPECT_EQ(r->leftBehind, w.leftBehind) << r->id << " (pid " << pid << ") run as " << self;
    }
}

// A machine without systemd (sysvinit, OpenRC, runit): a display manager's X server leads a session on
// its virtual console, as a getty that runit runs does on another, and neither console is anyone's
// login. The person logged in on a third, where a root job they put in the background runs; root works
// in tmux. runit logs the person's service through a root logger; a root job was left when its login
// closed; nginx was restarted by hand and another daemon started by start-stop-daemon. Two more tmux
// servers of root's: one started at boot, whose pane is nobody's login, and one root started over ssh.
TEST(SystemProcesses, AConsoleAGettyADisplayManagerOrASupervisorHoldsIsNoOnesLogin) {
    const int32_t tty2 = 0x402, tty5 = 0x405, tty7 = 0x407, pts1 = 0x8801;
    test::FakeProcessInfo info;
    info.defaultCgroup = "";
    const std::vector<ProcessSample> ps = {
        proc(1, 0, "init", "/sbin/init", 0),
        proc(100, 1, "xdm", "/usr/bin/xdm", 0), proc(101, 100, "Xorg", "/usr/lib/xorg/Xorg", 0),
        proc(102, 100, "xdm", "/usr/bin/xdm", 0), proc(103, 102, "vt-session"),  // the person's desktop
        proc(200, 1, "runsvdir", "/usr/bin/runsvdir", 0), proc(201, 200, "runsv", "/usr/bin/runsv", 0),
        proc(202, 201, "agetty", "/sbin/agetty", 0), proc(203, 200, "runsv", "/usr/bin/runsv", 0),
        proc(204, 203, "svlogd", "/usr/bin/svlogd", 0), proc(205, 203, "vt-websvc"),
        proc(300, 1, "tmux", "/usr/bin/tmux", 0), proc(301, 300, "bash", "/usr/bin/bash", 0),
        proc(302, 301, "vantory", "/usr/bin/vantory", 0), proc(303, 301, "vt-make", "", 0),
        proc(400, 1, "vt-backup", "", 0), proc(401, 400, "vt-compress", "", 0),
        proc(410, 1, "vt-daemon", "", 0),  // forked twice, as start-stop-daemon --background does
        proc(500, 1, "nginx", "/usr/sbin/nginx", 0), proc(501, 500, "nginx", "/usr/sbin/nginx", 33),
        // a login as shadow's login makes it: login leads the console's session, the shell runs in it
        proc(600, 1, "login", "/bin/login", 0), proc(601, 600, "bash"), proc(602, 1, "vt-update", "", 0),
        proc(700, 1, "tmux", "/usr/bin/tmux", 0), proc(701, 700, "bash", "/usr/bin/bash", 0),
        proc(702, 701, "vt-worker", "", 0),
        proc(710, 1, "tmux", "/usr/bin/tmux", 0), proc(711, 710, "bash", "/usr/bin/bash", 0),
        proc(712, 711, "vt-build", "", 0),
    };
    const int32_t pts2 = 0x8802, pts3 = 0x8803;
    info.environments[710] = {{"SSH_CONNECTION", "10.0.0.2 50122 10.0.0.1 22"}};
    info.tie = {
        {1, {1, 1, 0}},           {100, {100, 100, 0}},     {101, {101, 101, tty7}},  {102, {102, 102, 0}},
        {103, {103, 103, 0}},     {200, {200, 200, 0}},     {201, {201, 201, 0}},     {202, {202, 202, tty5}},
        {203, {203, 203, 0}},     {204, {203, 203, 0}},     {205, {203, 203, 0}},     {300, {300, 300, 0}},
        {301, {301, 301, pts1}},  {302, {302, 301, pts1}},  {303, {303, 301, pts1}},  {400, {400, 399, 0}},
        {401, {400, 399, 0}},     {410, {409, 409, 0}},     {500, {500, 500, 0}},     {501, {500, 500, 0}},     {600, {600, 600, tty2}},
        {601, {601, 600, tty2}},  {602, {602, 600, tty2}},
        {700, {700, 700, 0}},     {701, {701, 701, pts2}},  {702, {702, 701, pts2}},
        {710, {710, 710, 0}},     {711, {711, 711, pts3}},  {712, {712, 711, pts3}},
    };
    // The job left by a closed login only errs on the system's side, and its row says so.
    const Want system{true}, persons{false}, left{true, true};
    expectRows(ps, info, 0, 302,
               {{100, system}, {101, system}, {102, system}, {103, persons}, {200, system}, {201, system},
                {202, system}, {204, system}, {205, persons}, {300, system}, {301, persons}, {303, persons},
                {400, left}, {401, left}, {410, system}, {500, system}, {501, system}, {600, persons}, {602, persons},
                {700, system}, {701, system}, {702, system}, {710, system}, {711, persons}, {712, persons}});
    expectRows(ps, info, 1000, 4000,
               {{101, system}, {202, system}, {204, system}, {205, persons}, {301, system}, {303, system},
                {400, left}, {500, system}, {600, persons}, {602, persons}});
}

// A container whose processes read the host's cgroup path (Docker on a cgroup v1 host, Podman on RHEL 8,
// --cgroupns=host), with the host's pid namespace: to a copy inside it, its own container's processes
// are judged by who started them, another container's are that container's workload.
TEST(SystemProcesses, AContainersCgroupSaysNothingToACopyInsideIt) {
    test::FakeProcessInfo info;
    info.defaultCgroup = dockerA;
    const std::vector<ProcessSample> ps = {
        proc(1, 0, "supervisord", "/usr/bin/python3", 0),
        proc(10, 1, "nginx", "/usr/sbin/nginx", 0), proc(11, 10, "nginx", "/usr/sbin/nginx", 33),
        proc(12, 1, "cron", "/usr/sbin/cron", 0),
        proc(20, 1, "xterm", "/usr/bin/xterm", 0), proc(21, 20, "bash", "/usr/bin/bash", 0),
        proc(22, 21, "vantory", "/usr/bin/vantory", 0), proc(23, 21, "vt-make", "", 0),
        proc(30, 0, "python3", "/usr/bin/python3", 0),  // in another container
    };
    info.cgroups = {{12, dockerA + "/system.slice/cron.service"}, {30, dockerB}};
    info.tie = {{1, {1, 1, 0}},    {10, {10, 10, 0}},        {11, {10, 10, 0}},        {12, {12, 12, 0}},
                {20, {20, 1, 0}},  {21, {21, 21, 0x8801}},   {22, {22, 21, 0x8801}},   {23, {23, 21, 0x8801}}};
    expectRows(ps, info, 0, 22,
               {{1, {true}}, {10, {true}}, {11, {true}}, {12, {true}}, {21, {false}}, {23, {false}}, {30, {false}}});
    // On the host, the whole container is someone's workload.
    info.cgroups[4000] = "/";
    expectRows(ps, info, 0, 4000, {{10, {false}}, {12, {false}}, {30, {false}}});
}

// A process caught inside exec shows the new program while its environment and arguments still read
// empty: it is asked again, not taken for one started outside the desktop for its life, also where its
// environment was read a moment before its arguments came. One whose environment was read whole is
// asked once.
TEST(SystemProcesses, ADesktopsMarkIsReadAgainOfAProcessCaughtInsideExec) {
    test::FakeProcessInfo info;
    info.environments[5] = {{"XDG_SESSION_ID", "3"}};
    SessionMarks marks(5);
    ProcessSample p = proc(50, 5, "vt-edit", "", 0), other = proc(60, 1, "vt-cron", "", 0);
    p.started = other.started = dateFromUnix(100);
    info.args[60] = {"vt-cron"};
    EXPECT_FALSE(marks.carries(p, info));
    info.args[50] = {"vt-edit"};
    info.environments[50] = {{"XDG_SESSION_ID", "3"}};
    info.emptyEnvironmentReads[50] = 1;
    EXPECT_TRUE(marks.carries(p, info));
    EXPECT_FALSE(marks.carries(other, info));
    const int reads = info.argumentReads;
    info.environments[60] = {{"XDG_SESSION_ID", "3"}};  // not read again: a start's environment stays
    EXPECT_FALSE(marks.carries(other, info));
    EXPECT_TRUE(marks.carries(p, info));
    EXPECT_EQ(info.argumentReads, reads);
}

}  // namespace
}  // namespace vt

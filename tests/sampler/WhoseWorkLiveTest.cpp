// Whose work real process trees are: a person's shell running a build through a runner as root, root
// daemons that share a session with a process of the person's or carry their login uid, a daemon of
// the system's and a program of the person's with the daemon's name, grouped through the process sampler on this machine's cgroups (no
// systemd: they say nothing) and again with the processes put where systemd would put them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "LiveProcess.h"
#include "ProcessTrees.h"
#include "TestCgroups.h"
#include "base/Files.h"
#include "sampler/AppGrouper.h"
#include "sampler/linux/DesktopEntries.h"
#include "sampler/linux/IdentifiedProcesses.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

using test::Spec;
constexpr uint32_t person = test::Trees::person;

const AppUsage* rowOf(const std::vector<AppUsage>& rows, int32_t pid) {
    for (const auto& r : rows)
        if (std::find(r.pids.begin(), r.pids.end(), pid) != r.pids.end()) return &r;
    return nullptr;
}

}  // namespace

TEST(WhoseWorkLive, ThePersonsWorkAndTheSystemsWithAndWithoutSystemdsSlices) {
    if (::geteuid() != 0) GTEST_SKIP() << "starts processes as root and as another user";
    for (const bool slices : {false, true}) {
        SCOPED_TRACE(slices ? "with systemd's slices" : "without systemd's slices");
        test::TempDir dir;
        ::chmod(dir.path().c_str(), 0755);  // the person's processes run its programs too
        // Made first, so they are removed once the processes in them have gone.
        test::TestCgroups cgroups;
        test::Trees trees(dir.path());
        ASSERT_TRUE(trees.makePrograms({"vt-shell", "vt-make", "vt-leader", "vt-tool", "vt-login", "vt-daemon"}));
        auto waits = [&](const char* name) { return trees.waits(name); };

        // The person's shell, running a build as root through the runner (in a session of the runner's
        // own, so only the descent ties it to the person), and a program of theirs named as the daemon.
        Spec shell{.argv = waits("vt-shell"), .uid = person, .leader = true};
        Spec sudo{.argv = {dir / "sudo", "300", dir / "vt-make", "-c", "read x < " + (dir / "never")}, .leader = true};
        shell.children = {sudo};
        Spec mine{.argv = waits("vt-daemon"), .uid = person, .leader = true};
        // A root daemon (a session of its own, init's once its starter has gone) running a process of the
        // person's and a root tool in its session.
        Spec leader{.argv = waits("vt-leader"),
                    .leader = true,
                    .children = {Spec{.argv = waits("vt-shell"), .uid = person}, Spec{.argv = waits("vt-tool")}}};
        // A daemon that carries the person's login uid (restarted through sudo), and one started by
        // nobody's login.
        Spec login{.argv = waits("vt-login"), .leader = true, .login = person};
        Spec daemon{.argv = waits("vt-daemon"), .leader = true};
        for (const Spec* s : {&shell, &mine, &leader, &login, &daemon}) trees.start(*s);

        IdentifiedProcesses live;
        std::map<std::string, std::vector<ProcessSample>> byName;
        const bool all = test::waitFor([&] {
            byName.clear();
            for (const auto& p : live.sampler.sample(false, false))
                if (startsWith(p.path, dir.path() + "/")) byName[p.name].push_back(p);
            auto count = [&](const char* name, size_t n, uint32_t uid) {
                return byName[name].size() == n &&
                       std::all_of(byName[name].begin(), byName[name].end(), [&](auto& p) { return p.uid == uid; });
            };
            return count("vt-shell", 2, person) && count("sudo", 1, 0) && count("vt-make", 1, 0) &&
                   count("vt-leader", 1, 0) && count("vt-tool", 1, 0) && count("vt-login", 1, 0) &&
                   byName["vt-daemon"].size() == 2;
        });
        ASSERT_TRUE(all) << "the trees never came to run their programs";
        const int32_t make = byName["vt-make"][0].pid, runner = byName["sudo"][0].pid;
        const int32_t loggedInPid = byName["vt-login"][0].pid;
        int32_t service = 0, ownDaemon = 0;
        for (const ProcessSample& p : byName["vt-daemon"]) (p.uid == 0 ? service : ownDaemon) = p.pid;
        ASSERT_TRUE(service && ownDaemon);
        const bool loggedIn = readFile("/proc/" + std::to_string(loggedInPid) + "/loginuid").value_or("") == "1000";

        const std::string unit = "vt-daemon-" + std::to_string(::getpid()) + ".service";
        if (slices) {
            const std::string session = "/user.slice/user-1000.slice/session-" + std::to_string(::getpid()) + ".scope";
            if (!cgroups.move(runner, session) || !cgroups.move(make, session) ||
                !cgroups.move(service, "/system.slice/" + unit))
                GTEST_SKIP() << "needs cgroups that no systemd manages";
        }
        // The sampler reads a process's cgroup once: a fresh one reads where they are now.
        IdentifiedProcesses fresh;
        std::vector<ProcessSample> ps = fresh.sampler.sample(false, false);
        if (slices) {
            ASSERT_EQ(fresh.info.cgroup(service), "/system.slice/" + unit);
        }
        AppGrouper grouper(DesktopEntries::lookup, person);
        auto rows = grouper.group(ps, fresh.info, {}, CPUStat{}, MemoryStat{}, 0);

        // The build is the person's work, named after what the runner runs, with the runner in its row.
        const AppUsage* build = rowOf(rows, make);
        ASSERT_NE(build, nullptr);
        EXPECT_EQ(build->id, "proc:vt-make");
        EXPECT_EQ(rowOf(rows, runner), build);
        EXPECT_FALSE(build->isSystem);
        EXPECT_EQ(build->uid, 0u) << "a row of root's processes, which the person cannot quit";
        // A daemon that init adopted is the system's, and so is what it runs beside a process of the
        // person's in its session, and one that carries the person's login uid (restarted through sudo).
        for (const char* name : {"vt-tool", "vt-leader"}) {
            const AppUsage* r = rowOf(rows, byName[name][0].pid);
            ASSERT_NE(r, nullptr) << name;
            EXPECT_TRUE(r->isSystem) << name;
        }
        if (loggedIn) {
            EXPECT_TRUE(rowOf(rows, loggedInPid)->isSystem) << "logged in as the person";
        }
        // The daemon is the system's, in a row apart from the person's program of the same name.
        const AppUsage* system = rowOf(rows, service);
        const AppUsage* own = rowOf(rows, ownDaemon);
        ASSERT_TRUE(system && own);
        EXPECT_NE(system, own);
        EXPECT_EQ(system->id, "system:vt-daemon");
        EXPECT_TRUE(system->isSystem);
        EXPECT_EQ(own->id, "proc:vt-daemon");
        EXPECT_FALSE(own->isSystem);
        EXPECT_EQ(system->serviceUnit, slices ? std::optional<std::string>(unit) : std::nullopt);
    }
}

}  // namespace vt

// The built program and its support folder as people meet them: a copy run as root with a person's HOME
// kept changes nothing of theirs; a folder that cannot be the program's own (a link it does not follow,
// read-only) still leaves one copy; a folder moved while the program runs is waited for, never made again,
// until the person links it back; a folder moved to another disk and linked back goes on recording there;
// and a linked folder on a disk mounted later is recorded onto as it comes.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <thread>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Files.h"
#include "base/Json.h"
#include "base/RunTool.h"
#include "base/SupportFolder.h"
#include "control/Copies.h"
#include "history/HistoryStore.h"
#include "history/MinuteAccumulator.h"
#include "history/SqliteDb.h"
#include "records/Snapshot.h"
#include "support/AppHome.h"
#include "support/ScratchDisk.h"
#include "support/SteppedDate.h"

namespace vt {
namespace {

using namespace std::chrono_literals;

const std::string kExecutable = VANTORY_EXECUTABLE;

// Whether the program writing `errors` (VANTORY_DEBUG set) has taken a sample: its sampler tells each
// tick there once the sample, stamped with the date it was read at, is on its way to the history.
bool sampled(const std::string& errors) { return readFile(errors).value_or("").find("tick ") != std::string::npos; }

// Everything under `root` as it stands: each entry's owner, mode, size, time of change and, for a file,
// its text.
std::map<std::string, std::string> treeOf(const std::string& root) {
    std::map<std::string, std::string> out;
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        const std::string path = pending.back();
        pending.pop_back();
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0) continue;
        char line[160];
        std::snprintf(line, sizeof line, "%u:%u %o %lld %lld.%09ld", st.st_uid, st.st_gid, st.st_mode,
                      static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
        out[path] = std::string(line) + (S_ISREG(st.st_mode) ? " " + readFile(path).value_or("?") : "");
        if (S_ISDIR(st.st_mode))
            for (const std::string& name : listDir(path)) pending.push_back(path + "/" + name);
    }
    return out;
}

// What `vantory --mcp` answers a status call with `environment`: whether it is an error, and its text.
// `runner` is a command it is run through (nsenter, into a mount namespace).
std::pair<bool, std::string> statusCall(std::vector<std::string> environment, std::vector<std::string> runner = {}) {
    ToolOptions options;
    options.deadline = std::chrono::milliseconds(test::patienceMs);
    environment.push_back("PATH=/usr/bin:/bin");
    options.environment = std::move(environment);
    options.input =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"status"}})" "\n";
    runner.insert(runner.end(), {kExecutable, "--mcp"});
    auto r = runTool(runner.front(), {runner.begin() + 1, runner.end()}, options);
    if (!r) return {true, "not started"};
    const auto lines = split(r->out, '\n');
    const auto called = lines.size() > 1 ? json::parse(lines[1]) : std::nullopt;
    if (!called || !called->contains("result")) return {true, r->out + r->err};
    const Json& result = called->at("result");
    return {result.value("isError", true), result.at("content")[0].value("text", "")};
}

// The folder at `from` moved to `to` as people move one: with mv, or (`copied`) cp -a and then rm -rf.
void moveAway(const std::string& from, const std::string& to, bool copied) {
    ToolOptions options;
    options.deadline = std::chrono::milliseconds(test::patienceMs);
    std::vector<std::vector<std::string>> commands;
    if (copied) commands = {{"/usr/bin/cp", "-a", from, to}, {"/usr/bin/rm", "-rf", from}};
    else commands = {{"/usr/bin/mv", from, to}};
    for (const auto& command : commands) {
        auto r = runTool(command.front(), {command.begin() + 1, command.end()}, options);
        ASSERT_TRUE(r && r->exitStatus == 0) << command.front() << ": " << (r ? r->err : "did not run");
    }
}

// The person launches the program again while a copy runs: the launch finds that copy, which answers,
// and ends.
void expectFoundRunning(const test::AppHome& home) {
    ToolOptions options;
    options.deadline = std::chrono::milliseconds(test::patienceMs);
    std::vector<std::string> environment = home.env();
    environment.push_back("PATH=/usr/bin:/bin");
    options.environment = environment;
    auto later = runTool(kExecutable, {}, options);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->exitStatus, 0) << later->err;
    EXPECT_EQ(later->err, "") << "the running copy answered";
}

// Run as root with a person's HOME kept (sudo -E), the program, its status line and an agent's call
// change nothing under that HOME: the program says why and ends, the agent is told why, and no copy stays.
TEST(SupportFolderEndToEnd, ACopyRunForAnotherUserChangesNothingOfTheirs) {
    if (::geteuid() != 0) GTEST_SKIP() << "running as another user than the home's owner needs root";
    for (bool supportFolder : {true, false}) {
        SCOPED_TRACE(supportFolder ? "the person's support folder made" : "no support folder yet");
        test::TempDir person, own;
        const std::string home = person.path(), support = home + "/.local/share/Vantory";
        person.write(".config/Vantory/Vantory.conf", "[General]\nmcp=true\nretentionDays=30\n");
        if (supportFolder) {
            ASSERT_TRUE(makeFolders(support, 0700));
            { HistoryStore made(support); }
        }
        for (const auto& [path, _] : treeOf(home)) ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0) << path;
        const auto before = treeOf(home);
        const std::vector<std::string> environment{"HOME=" + home, "XDG_RUNTIME_DIR=" + own.path(),
                                                   "QT_QPA_PLATFORM=offscreen", "DISPLAY=",
                                                   "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (own / "no-bus")};
        ToolOptions options;
        options.deadline = std::chrono::milliseconds(test::patienceMs);
        options.environment = environment;
        const std::string why = "Vantory can't use the home folder " + home + ": it belongs to another user.";
        auto app = runTool(kExecutable, {}, options);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->exitStatus, 1);
        EXPECT_EQ(app->err, "vantory: " + why + "\n");

        options.input = readFile(test::fixture("agents/statusline/input.json")).value_or("");
        auto statusLine = runTool(kExecutable, {"--statusline"}, options);
        ASSERT_TRUE(statusLine);
        EXPECT_EQ(statusLine->exitStatus, 0);

        // Where the person's support folder stands, the call is refused before a copy is started; where it
        // does not, the copy started says why.
        const auto [isError, text] = statusCall(environment);
        EXPECT_TRUE(isError);
        EXPECT_EQ(text, supportFolder ? refusedFolderText(support, "it belongs to another user") : why);
        EXPECT_TRUE(test::waitFor(test::patience, [&] { return test::copiesWith("HOME=" + home).empty(); }));
        EXPECT_EQ(treeOf(home), before);
    }
}

// A support folder that is a link the program does not follow, or on a read-only file system, holds no
// lock of the program's; the person's own launch runs all the same, and a second launch finds it and
// ends: one copy.
TEST(SupportFolderEndToEnd, ARefusedFolderStillLeavesOneCopy) {
    enum class Kind { sharedLink, othersLink, readOnly };
    struct Case {
        const char* what;
        Kind kind;
        bool needsRoot;  // to mount a file system, or give a link away
    };
    const Case cases[] = {{"a symbolic link to a folder others may write to", Kind::sharedLink, false},
                          {"a symbolic link another user made", Kind::othersLink, true},
                          {"on a read-only file system", Kind::readOnly, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) continue;
        test::AppHome home;
        ASSERT_TRUE(makeFolders(home.dir / "data"));
        std::optional<test::ScratchDisk> disk;
        if (c.kind == Kind::readOnly) {
            disk.emplace(home.support());
            ASSERT_TRUE(disk->mounted());
            ASSERT_TRUE(disk->setReadOnly(true));
        } else {
            ASSERT_TRUE(makeFolders(home.dir / "elsewhere"));
            ASSERT_EQ(::symlink((home.dir / "elsewhere").c_str(), home.support().c_str()), 0);
            ASSERT_EQ(::chmod((home.dir / "elsewhere").c_str(), c.kind == Kind::sharedLink ? 0777 : 0700), 0);
            const uid_t linkedBy = c.kind == Kind::othersLink ? 65534 : ::geteuid();
            ASSERT_EQ(::lchown(home.support().c_str(), linkedBy, linkedBy), 0);
        }
        const std::string marker = "HOME=" + home.dir.path(), errors = home.dir / "errors";
        // Sampling, it is past its start.
        test::BackgroundProcess first(kExecutable, {}, home.env("", "", {"VANTORY_DEBUG=1"}), "", errors);
        ASSERT_TRUE(test::waitFor(test::patience, [&] { return sampled(errors); }));
        expectFoundRunning(home);
        EXPECT_TRUE(first.running());
        EXPECT_EQ(test::copiesWith(marker), std::vector<pid_t>{first.pid()});
        first.stop();
    }
}

// The support folder moved while the program runs, as people move one to another disk (`mv`, or `cp -a`
// then `rm -rf`) and link it back a moment later, agent access on and off. Until the link comes nothing is
// made in the folder's place (a socket or a history made there would make the folder, and `ln` would then
// put the link inside it), an agent is told why and no second copy starts, and the minute gathered
// meanwhile is held. Once the link is there, that minute goes into the moved history, the program records
// on there and agents reach it; a history removed from it then starts again in its place.
// Each case is a test of its own, so that they run side by side.
struct MovedWhileRunning {
    const char* name;
    bool copied;
    bool access;
};
void PrintTo(const MovedWhileRunning& c, std::ostream* out) { *out << c.name; }

class SupportFolderMoved : public testing::TestWithParam<MovedWhileRunning> {};

TEST_P(SupportFolderMoved, AFolderMovedWhileRunningIsWaitedForUntilLinkedBack) {
    const MovedWhileRunning& c = GetParam();
    test::AppHome home;
    home.seed({{"mcp", c.access ? "true" : "false"}});
    test::SteppedDate date(home.dir / "date");
    ASSERT_TRUE(date.ok());
    // Another disk, where the tests may mount one.
    test::ScratchDisk disk(home.dir / "disk", "16m");
    const std::string moved = disk.path() + "/Vantory", history = moved + "/history.sqlite";
    const std::string marker = "HOME=" + home.dir.path(), errors = home.dir / "errors";
    std::vector<std::string> env = date.env();
    env.push_back("VANTORY_DEBUG=1");
    test::BackgroundProcess app(kExecutable, {}, home.env("", "", env), "", errors);
    ASSERT_TRUE(test::waitFor(test::patience, [&] { return exists(home.history()) && sampled(errors); }));
    if (c.access) {
        ASSERT_TRUE(test::waitFor(test::patience, [&] { return exists(home.support() + "/control.sock"); }));
    }
    // Its next samples, taken after what the test did.
    auto sampledAgain = [&](int samples) {
        for (int i = 0; i < samples; ++i) {
            if (::truncate(errors.c_str(), 0) != 0 || !test::waitFor(test::patience, [&] { return sampled(errors); }))
                return false;
        }
        return true;
    };

    ASSERT_NO_FATAL_FAILURE(moveAway(home.support(), moved, c.copied));
    // The program sees it gone; the minute under way ends, and is held.
    ASSERT_TRUE(sampledAgain(1));
    const int64_t gathered = static_cast<int64_t>(date.now()) / 60 * 60;
    ASSERT_TRUE(date.toNextMinute());
    ASSERT_TRUE(sampledAgain(2));
    const auto [isError, text] = statusCall(home.env());
    EXPECT_TRUE(isError);
    EXPECT_EQ(text, refusedFolderText(home.support(), kFolderGone));
    EXPECT_FALSE(exists(home.support())) << "nothing made in the folder's place";
    EXPECT_EQ(test::copiesWith(marker), std::vector<pid_t>{app.pid()});

    // The person's link, which ln would have put inside a folder made meanwhile.
    ASSERT_EQ(::symlink(moved.c_str(), home.support().c_str()), 0) << std::strerror(errno);
    auto minuteIn = [&](int64_t t) {
        SqliteDb db;
        return db.open(history) && db.scalar("SELECT COUNT(*) FROM sys_min WHERE t = ?1", {t}).value_or(0) == 1;
    };
    EXPECT_TRUE(test::waitFor(test::patience, [&] { return minuteIn(gathered); })) << "the minute held, written";
    ASSERT_TRUE(date.toNextMinute());
    EXPECT_TRUE(test::waitFor(test::patience, [&] { return minuteIn(gathered + 60); })) << "recording on";
    if (c.access) {
        const auto [again, reply] = statusCall(home.env());
        EXPECT_FALSE(again) << reply;
        const auto status = json::parse(reply);
        EXPECT_TRUE(status && status->contains("not_recording") && status->at("not_recording").is_null()) << reply;
    }
    EXPECT_EQ(test::copiesWith(marker), std::vector<pid_t>{app.pid()});
    struct stat st{};
    ASSERT_EQ(::lstat(home.support().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";

    // A history removed from the folder (a person clearing it) starts again in its place.
    for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((history + suffix).c_str());
    ASSERT_TRUE(date.toNextMinute());
    EXPECT_TRUE(test::waitFor(test::patience, [&] { return minuteIn(gathered + 120); })) << "a history in its place";
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.waitExit(test::patience), 0);
}

INSTANTIATE_TEST_SUITE_P(SupportFolderEndToEnd, SupportFolderMoved,
                         testing::Values(MovedWhileRunning{"mv_agentAccessOn", false, true},
                                         MovedWhileRunning{"cpAndRm_agentAccessOn", true, true},
                                         MovedWhileRunning{"mv_agentAccessOff", false, false},
                                         MovedWhileRunning{"cpAndRm_agentAccessOff", true, false}),
                         [](const testing::TestParamInfo<MovedWhileRunning>& info) { return std::string(info.param.name); });

// The support folder moved to another disk (a file system of its own, where the tests may mount one) and
// linked back in its place: the program follows the link, goes on recording into the history it finds
// there, holds its one copy (a second launch and an agent's call find it), and the link stays a link.
// The minute it gathers is written as the next begins, to which its date is stepped.
TEST(SupportFolderEndToEnd, AFolderMovedToAnotherDiskAndLinkedBackKeepsRecording) {
    test::AppHome home;
    home.seed({{"mcp", "true"}});
    test::SteppedDate date(home.dir / "date");
    ASSERT_TRUE(date.ok());
    ASSERT_TRUE(makeFolders(home.dir / "data"));
    test::ScratchDisk disk(home.dir / "disk", "16m");
    const std::string moved = disk.path() + "/Vantory", history = moved + "/history.sqlite";
    {
        HistoryStore recorded(moved);
        Snapshot kept;
        kept.time = std::chrono::system_clock::now() - 2min;
        recorded.record(kept);
        recorded.flushNow();
    }
    ASSERT_EQ(::symlink(moved.c_str(), home.support().c_str()), 0);
    const std::string marker = "HOME=" + home.dir.path(), errors = home.dir / "errors";
    std::vector<std::string> env = date.env();
    env.push_back("VANTORY_DEBUG=1");
    test::BackgroundProcess app(kExecutable, {}, home.env("", "", env), "", errors);
    ASSERT_TRUE(test::waitFor(test::patience, [&] { return exists(moved + "/control.sock"); }));

    expectFoundRunning(home);
    const auto [isError, text] = statusCall(home.env());
    EXPECT_FALSE(isError) << text;
    EXPECT_TRUE(test::waitFor(test::patience, [&] { return test::copiesWith(marker).size() == 1; }));
    EXPECT_EQ(test::copiesWith(marker), std::vector<pid_t>{app.pid()});

    // The minute under way goes in beside the minute found there.
    auto recording = [&] {
        SqliteDb db;
        return db.open(history) && db.scalar("SELECT COUNT(*) FROM sys_min").value_or(0) > 1;
    };
    ASSERT_TRUE(test::waitFor(test::patience, [&] { return sampled(errors); }));
    ASSERT_TRUE(date.toNextMinute());
    EXPECT_TRUE(test::waitFor(test::patience, recording)) << "recording into the history linked to";
    struct stat st{};
    ASSERT_EQ(::lstat(home.support().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    EXPECT_EQ(listDir(home.dir / "data"), std::vector<std::string>{"Vantory"}) << "nothing made beside it";
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.waitExit(test::patience), 0);
}

// The support folder moved to another disk while the program runs and linked back in its place, as people
// move one (mv across disks and cp -a both copy the socket node, which no one answers on): an agent's call
// reaches the running copy again, which listens there anew, and starts no second one.
TEST(SupportFolderEndToEnd, AFolderMovedToAnotherDiskWhileRunningIsReachedAgain) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a disk needs root";
    for (bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "cp -a, then the folder removed" : "mv");
        test::AppHome home;
        home.seed({{"mcp", "true"}});
        test::ScratchDisk disk(home.dir / "disk", "16m");
        ASSERT_TRUE(disk.mounted());
        const std::string marker = "HOME=" + home.dir.path(), moved = disk.path() + "/Vantory";
        test::BackgroundProcess app(kExecutable, {}, home.env());
        ASSERT_TRUE(test::waitFor(test::patience, [&] { return exists(home.support() + "/control.sock"); }));
        ASSERT_NO_FATAL_FAILURE(moveAway(home.support(), moved, copied));
        struct stat st{};
        ASSERT_EQ(::lstat((moved + "/control.sock").c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "the socket node came along";
        ASSERT_EQ(::symlink(moved.c_str(), home.support().c_str()), 0);

        const auto [isError, text] = statusCall(home.env());
        EXPECT_FALSE(isError) << text;
        EXPECT_TRUE(test::waitFor(test::patience, [&] { return test::copiesWith(marker).size() == 1; }));
        EXPECT_EQ(test::copiesWith(marker), std::vector<pid_t>{app.pid()});
        ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
        EXPECT_EQ(app.waitExit(test::patience), 0);
    }
}

// A mount namespace of the test's own, held by a process that waits in it: what is mounted there is
// seen only by what runs there, and goes with it.
class PrivateMounts {
public:
    PrivateMounts() : holder_("/usr/bin/unshare", {"-m", "--propagation", "private", "--", "/bin/sleep", "infinity"}) {
        const std::optional<std::string> ours = readLink("/proc/self/ns/mnt");
        ok_ = test::waitFor(test::patience, [&] {
            const std::optional<std::string> its = ns();
            return its && its != ours;
        });
    }
    bool ok() const { return ok_; }
    // What a command is run through to run there.
    std::vector<std::string> runner() const { return {"/usr/bin/nsenter", "-t", std::to_string(holder_.pid()), "-m", "--"}; }
    // `path` as the namespace sees it, from outside (not for what resolves its links: /proc's root link
    // reads "/").
    std::string seen(const std::string& path) const { return "/proc/" + std::to_string(holder_.pid()) + "/root" + path; }
    // Runs `work` on a thread that has entered the namespace (with a root and working folder of its own,
    // as entering asks); threads it starts are there too.
    void within(const std::function<void()>& work) const {
        std::thread([&] {
            const int ns = ::open(("/proc/" + std::to_string(holder_.pid()) + "/ns/mnt").c_str(), O_RDONLY | O_CLOEXEC);
            const bool entered = ns >= 0 && ::unshare(CLONE_FS) == 0 && ::setns(ns, CLONE_NEWNS) == 0;
            if (ns >= 0) ::close(ns);
            EXPECT_TRUE(entered) << std::strerror(errno);
            if (entered) work();
        }).join();
    }
    // Runs `command` there: whether it succeeded.
    bool run(const std::vector<std::string>& command) const {
        std::vector<std::string> args = runner();
        args.insert(args.end(), command.begin(), command.end());
        ToolOptions options;
        options.deadline = std::chrono::milliseconds(test::patienceMs);
        auto r = runTool(args.front(), {args.begin() + 1, args.end()}, options);
        EXPECT_TRUE(r && r->exitStatus == 0) << (r ? r->err : "did not run");
        return r && r->exitStatus == 0;
    }

private:
    std::optional<std::string> ns() const { return readLink("/proc/" + std::to_string(holder_.pid()) + "/ns/mnt"); }
    test::BackgroundProcess holder_;
    bool ok_ = false;
};

// The support folder a link of the person's onto a disk mounted after the program started (a data disk
// mounted on first use, an external one), in a mount namespace of the test's own. Until the disk comes
// nothing is written under its mount point and an agent is told why the program can't serve; one mounted
// read-only first is named so. Once it can be written, without a restart, the program answers agents
// there, the one copy, and records onto it beside what the disk held. The minute it gathers is written as
// the next begins, to which its date is stepped.
TEST(SupportFolderEndToEnd, ALinkedFolderOnADiskMountedLaterIsRecordedOnAsItComes) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a disk needs root";
    for (bool readOnlyFirst : {false, true}) {
        SCOPED_TRACE(readOnlyFirst ? "mounted read-only first" : "mounted to be written");
        test::AppHome home;
        home.seed({{"mcp", "true"}});
        test::SteppedDate date(home.dir / "date");
        ASSERT_TRUE(date.ok());
        PrivateMounts mounts;
        ASSERT_TRUE(mounts.ok());
        const std::string mountPoint = home.dir / "disk", staged = home.dir / "staged", linked = mountPoint + "/Vantory";
        for (const std::string& folder : {mountPoint, staged, home.dir / "data"}) ASSERT_TRUE(makeFolders(folder, 0755));
        ASSERT_EQ(::symlink(linked.c_str(), home.support().c_str()), 0);
        const std::string marker = "HOME=" + home.dir.path(), errors = home.dir / "errors";
        std::vector<std::string> env = date.env();
        env.push_back("VANTORY_DEBUG=1");
        std::vector<std::string> started = mounts.runner();
        const std::string runner = started.front();
        started.erase(started.begin());
        started.push_back(kExecutable);
        test::BackgroundProcess app(runner, started, home.env("", "", env), "", errors);
        ASSERT_TRUE(test::waitFor(test::patience, [&] { return sampled(errors); }));
        auto told = [&](const std::string& why) {
            return statusCall(home.env(), mounts.runner()) == std::pair{true, refusedFolderText(home.support(), why)};
        };
        EXPECT_TRUE(told("it is a symbolic link to no folder"));

        // The disk, made elsewhere, holds the person's folder with a minute recorded earlier.
        ASSERT_TRUE(mounts.run({"/usr/bin/mount", "-t", "tmpfs", "-o", "size=16m,mode=0755", "tmpfs", staged}));
        const int64_t kept = MinuteAccumulator::minuteOf(std::chrono::system_clock::now()) * 60 - 120;
        mounts.within([&] {
            HistoryStore recorded(staged + "/Vantory");
            Snapshot s;
            s.time = Date(std::chrono::seconds(kept + 5));
            s.cpu.total = 0.5;
            recorded.record(s);
            recorded.flushNow();
        });
        // The disk's history, read as the program sees it: how many minutes it holds, and the one it held.
        auto read = [&](const std::string& sql, std::initializer_list<SqlValue> args = {}) {
            double value = -1;
            mounts.within([&] {
                SqliteDb db;
                if (db.open(linked + "/history.sqlite")) value = db.scalar(sql, args).value_or(-1);
            });
            return value;
        };
        auto rows = [&] { return read("SELECT COUNT(*) FROM sys_min"); };
        if (readOnlyFirst) {
            ASSERT_TRUE(mounts.run({"/usr/bin/mount", "-o", "remount,ro", staged}));
        }
        ASSERT_TRUE(mounts.run({"/usr/bin/mount", "--move", staged, mountPoint}));
        if (readOnlyFirst) {
            const std::string onDisk = mounts.seen(linked);
            const std::optional<std::string> held = readFile(onDisk + "/history.sqlite");
            EXPECT_TRUE(test::waitFor(test::patience, [&] { return told("it is on a read-only file system"); }));
            ASSERT_TRUE(date.toNextMinute());
            ASSERT_EQ(::truncate(errors.c_str(), 0), 0);
            ASSERT_TRUE(test::waitFor(test::patience, [&] { return sampled(errors); }));
            EXPECT_EQ(listDir(onDisk), std::vector<std::string>{"history.sqlite"});
            EXPECT_EQ(readFile(onDisk + "/history.sqlite"), held) << "nothing is written on a disk mounted read-only";
            ASSERT_TRUE(mounts.run({"/usr/bin/mount", "-o", "remount,rw", mountPoint}));
        }

        EXPECT_TRUE(test::waitFor(test::patience, [&] { return exists(mounts.seen(linked + "/control.sock")); }));
        const auto [isError, text] = statusCall(home.env(), mounts.runner());
        EXPECT_FALSE(isError) << text;
        const auto status = json::parse(text);
        EXPECT_TRUE(status && status->contains("not_recording") && status->at("not_recording").is_null()) << text;
        EXPECT_EQ(test::copiesWith(marker), std::vector<pid_t>{app.pid()});
        ASSERT_TRUE(date.toNextMinute());
        EXPECT_TRUE(test::waitFor(test::patience, [&] { return rows() > 1; })) << "recording onto the disk";
        EXPECT_EQ(read("SELECT cpu FROM sys_min WHERE t = ?1", {kept}), 50) << "the minute the disk held";
        EXPECT_EQ(listDir(mountPoint), std::vector<std::string>{}) << "nothing under the mount point";
        ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
        EXPECT_EQ(app.waitExit(test::patience), 0);
    }
}

}  // namespace
}  // namespace vt

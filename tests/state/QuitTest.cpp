// Quits against real processes: children of this test, signalled through the same calls a confirmed
// quit makes.
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ModelFixture.h"
#include "base/Files.h"
#include "sampler/linux/ProcStat.h"
#include "state/QuitSignals.h"
#include "support/Services.h"

namespace vt {
namespace {

uint64_t startOf(pid_t pid) {
    auto text = readFile("/proc/" + std::to_string(pid) + "/stat");
    auto stat = text ? parseProcStat(*text) : std::nullopt;
    return stat ? stat->startTicks : 0;
}

// A `sleep 60` child, optionally deaf to SIGTERM or run under another user.
class Child {
public:
    explicit Child(bool ignoreTerm = false, std::optional<uid_t> user = std::nullopt) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (ignoreTerm) ::signal(SIGTERM, SIG_IGN);
            if (user && (::setgid(*user) != 0 || ::setuid(*user) != 0)) ::_exit(127);
            ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Once it runs sleep, its signal dispositions and user are the ones it keeps.
        test::waitFor(10, [&] { return readLine("/proc/" + std::to_string(pid_) + "/comm") == "sleep"; });
        start_ = startOf(pid_);
    }
    ~Child() {
        if (!ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    uint64_t start() const { return start_; }
    // The signal that ended it within `seconds`; 0 while it still runs.
    int endedBy(double seconds) {
        int status = 0;
        bool done = test::waitFor(seconds, [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
        if (!done) return 0;
        ended_ = true;
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }

private:
    pid_t pid_ = -1;
    uint64_t start_ = 0;
    bool ended_ = false;
};

ProcessSample sampleOf(const Child& c, uint32_t uid) {
    ProcessSample p;
    p.pid = c.pid();
    p.ppid = ::getpid();
    p.name = "sleep";
    p.uid = uid;
    p.startTicks = c.start();
    return p;
}

TEST(Quit, PoliteThenForcedThroughTheModel) {
    test::ModelFixture f;
    Model& m = f.make();
    m.start();
    Child a, b, deaf(true);
    ASSERT_NE(deaf.start(), 0u);
    const uint32_t me = ::getuid();
    auto s = f.sample();
    ProcessSample self;
    self.pid = ::getpid();
    self.uid = me;
    self.startTicks = startOf(::getpid());
    s->processes = {sampleOf(a, me), sampleOf(b, me), sampleOf(deaf, me), self};
    f.sampler.deliver(s);

    AppUsage app;
    app.name = "sleep";
    app.pids = {a.pid(), b.pid(), deaf.pid(), ::getpid()};
    EXPECT_FALSE(m.canQuit(app));  // it holds this program
    m.confirmQuit(app);
    m.perform(*m.quitRequest(), false);
    EXPECT_EQ(m.toast(), "Asked sleep to quit");
    EXPECT_EQ(a.endedBy(5), SIGTERM);
    EXPECT_EQ(b.endedBy(5), SIGTERM);
    EXPECT_EQ(deaf.endedBy(0.3), 0);

    m.confirmQuit(app);
    m.perform(*m.quitRequest(), true);
    EXPECT_EQ(m.toast(), "Force quit sleep");
    EXPECT_EQ(deaf.endedBy(5), SIGKILL);
}

TEST(Quit, NeverOurOwnAnotherUsersOrAReusedPid) {
    const uint32_t me = ::getuid();
    const int32_t own = ::getpid();
    EXPECT_EQ(sendSignal({own, startOf(own), SIGTERM}, me, own), SignalOutcome::refused);

    Child reused;
    EXPECT_EQ(sendSignal({reused.pid(), reused.start() + 1, SIGKILL}, me, own), SignalOutcome::reused);
    EXPECT_EQ(sendSignal({reused.pid(), 0, SIGKILL}, me, own), SignalOutcome::refused);
    EXPECT_EQ(reused.endedBy(0.2), 0);

    if (me == 0) {
        // As root every process could be signalled: only our own check keeps another user's safe.
        Child foreign(false, 65534);
        ASSERT_EQ(readFile("/proc/" + std::to_string(foreign.pid()) + "/status").has_value(), true);
        EXPECT_EQ(sendSignal({foreign.pid(), foreign.start(), SIGKILL}, me, own), SignalOutcome::foreign);
        EXPECT_EQ(foreign.endedBy(0.2), 0);
    } else {
        EXPECT_EQ(sendSignal({1, startOf(1), SIGTERM}, me, own), SignalOutcome::foreign);
    }

    Child gone;
    const ProcessSignal named{gone.pid(), gone.start(), SIGTERM};
    EXPECT_EQ(sendSignal(named, me, own), SignalOutcome::sent);
    EXPECT_EQ(gone.endedBy(5), SIGTERM);
    EXPECT_EQ(sendSignal(named, me, own), SignalOutcome::gone);
}

}  // namespace
}  // namespace vt

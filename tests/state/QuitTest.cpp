// Quits against real processes: children of this test, signalled through the same calls a confirmed
// quit makes.
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "ModelFixture.h"
#include "base/Files.h"
#include "state/QuitSignals.h"
#include "support/Services.h"

namespace vt {
namespace {

using test::Child;
using test::sampleOf;
using test::startOf;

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

// The running application (the headless harness: the real sampler, history, alerts and state behind the
// control socket) started under a date a day behind the history it finds, then put right while it runs,
// as libfaketime steps the date for real: what an agent is told of the charts and alerts through the
// socket and through `vantory --mcp`, and what the history file holds once it stops.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"
#include "Peer.h"
#include "ViaMCP.h"
#include "control/Control.h"
#include "history/SeededHistory.h"
#include "sampler/LiveProcess.h"
#include "support/OtherComputer.h"
#include "support/SteppedDate.h"

namespace vt {
namespace {

std::string iso(int64_t unix) { return Control::isoTime(dateFromUnix(static_cast<double>(unix))); }

// The answer of one tool through the socket; null when it failed.
Json ask(test::Peer& peer, const std::string& tool, const Json& args = Json::object()) {
    const Json reply = peer.ask({{"tool", tool}, {"args", args}});
    return reply.value("ok", false) ? reply.value("result", Json()) : Json();
}

// When the network alert of a list says it was raised; "" while there is none.
std::string networkAlertAt(const Json& alerts) {
    if (alerts.is_array())
        for (const Json& a : alerts)
            if (a.value("kind", "") == "network") return a.value("at", "");
    return "";
}

// When the newest point of a history answer lies; "" while there is none.
std::string newestPoint(const Json& history) {
    const Json* series = history.is_object() ? json::find(history, "series") : nullptr;
    return series && series->is_array() && !series->empty() ? series->back().value("at", "") : "";
}

// A history recorded until now; the application starts a day behind it, sends a few gigabytes to another
// computer (an app of its own, which raises a network alert), and has its date put right. Under the date
// behind, nothing is written into the history's minutes and the alert is dated as the date says; once
// the date is right the 1-hour chart holds today's minutes, those read under the date behind too, the
// alert is dated when it was raised, and every stored row is as it was.
TEST(SteppedDate, ADateBehindThenPutRightAsAnAgentSeesIt) {
    ASSERT_FALSE(std::string(VT_LIBFAKETIME).empty()) << "libfaketime is installed by scripts/deps";
    test::TempDir data;
    const std::string folder = data / "Vantory";
    const int64_t start = static_cast<int64_t>(std::time(nullptr));
    const test::Seeded seeded = test::seed(folder, start);
    test::SteppedDate date(data / "faketime");
    ASSERT_TRUE(date.set(-test::day));
    std::vector<std::string> env = date.env();
    env.insert(env.end(), {"XDG_DATA_HOME=" + data.path(), "TZ=UTC"});
    test::Harness harness(env);
    ASSERT_TRUE(harness.ready);
    test::ScopedEnv ours("XDG_DATA_HOME", data.path().c_str());  // where `vantory --mcp` finds the socket
    test::Peer peer(folder + "/control.sock");
    ASSERT_TRUE(peer.connected());

    std::string raised;
    {
        // To a far computer of the test's own, through a tunnel: what never leaves this one is no network use.
        test::OtherComputer far(test::OtherComputer::Link::tunnel);
        ASSERT_TRUE(far.ready()) << far.problem();
        const int listener = far.listen();
        ASSERT_GE(listener, 0);
        sockaddr_in at{};
        socklen_t len = sizeof at;
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len), 0);
        std::thread sink([listener] {
            const int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            static char block[1 << 20];
            while (conn >= 0 && ::read(conn, block, sizeof block) > 0) {
            }
            if (conn >= 0) ::close(conn);
        });
        // From a terminal window of its own, which makes it the person's whoever runs the test.
        auto pump = std::make_unique<test::LiveProcess>(
            std::vector<std::string>{"/usr/bin/python3", "-c",
                                     "import socket, sys\n"
                                     "client = socket.create_connection((sys.argv[1], int(sys.argv[2])))\n"
                                     "block = b'x' * (1 << 20)\n"
                                     "while True: client.sendall(block)\n",
                                     far.farAddress(), std::to_string(ntohs(at.sin_port))},
            data.path(), false, "", true);
        // With nothing on screen the application reads the apps' traffic every 30 s, and a connection's
        // first read only primes it.
        const bool alerted =
            test::waitFor(2 * test::patience, [&] { return !(raised = networkAlertAt(ask(peer, "alerts"))).empty(); });
        pump.reset();
        ::shutdown(listener, SHUT_RDWR);  // a sink still waiting for the pump waits no longer
        sink.join();
        ::close(listener);
        ASSERT_TRUE(alerted) << "no network alert";
    }
    std::printf("raised under the date behind at %s, %lld s after the start\n", raised.c_str(),
                static_cast<long long>(std::time(nullptr) - start));
    EXPECT_GE(raised, iso(start - test::day - 60)) << "dated as the date said";
    EXPECT_LE(raised, iso(static_cast<int64_t>(std::time(nullptr)) - test::day + 60));
    EXPECT_LT(newestPoint(ask(peer, "history", {{"metric", "cpu"}, {"span", "1h"}})), iso(start - test::hour))
        << "nothing of today is written under the date behind";

    ASSERT_TRUE(date.set(0));
    const int64_t right = static_cast<int64_t>(std::time(nullptr));
    std::string moved, newest;
    // The first sample under the right date moves the alert and places the minutes read under the date
    // behind; they are written, with the minute under way, as the next begins, to which the date is then
    // stepped.
    EXPECT_TRUE(test::waitFor(test::patience, [&] { return (moved = networkAlertAt(ask(peer, "alerts"))) >= iso(start); }))
        << "alert at " << moved;
    ASSERT_TRUE(date.toNextMinute());
    EXPECT_TRUE(test::waitFor(test::patience, [&] {
        newest = newestPoint(ask(peer, "history", {{"metric", "cpu"}, {"span", "1h"}}));
        return newest >= iso(start / 60 * 60);
    })) << "the 1-hour chart's newest point at " << newest;
    std::printf("put right %lld s after the start: the alert is dated %s, the 1-hour chart's newest point %s\n",
                static_cast<long long>(right - start), moved.c_str(), newest.c_str());
    EXPECT_LE(moved, iso(right)) << "dated when it was raised";
    const auto told = test::viaMCP({{"history", {{"metric", "cpu"}, {"span", "1h"}}}, {"alerts", Json::object()}});
    EXPECT_FALSE(told[0].first) << told[0].second;
    EXPECT_GE(newestPoint(json::parse(told[0].second).value_or(Json())), iso(start / 60 * 60)) << told[0].second;
    EXPECT_EQ(networkAlertAt(json::parse(told[1].second).value_or(Json())), moved) << told[1].second;

    harness.process->stop();
    const int64_t stopped = static_cast<int64_t>(date.now());
    SqliteDb db;
    ASSERT_TRUE(db.open(folder + "/history.sqlite"));
    test::expectKept(db, seeded, 0, "a day behind, then put right");
    // Every minute from the one the history was last written in (the start's) holds a row, but that one
    // when the application's first sample came in the next.
    const double today = db.scalar("SELECT COUNT(*) FROM sys_min WHERE t >= ?", {start / 60 * 60}).value_or(-1);
    const double minutes = static_cast<double>(stopped / 60 - start / 60 + 1);
    std::printf("minutes of today: %.0f of %.0f\n", today, minutes);
    EXPECT_GE(today, minutes - 1);
    EXPECT_LE(today, minutes);
}

}  // namespace
}  // namespace vt

// The built program stopped by a signal at the very moment it is launched again, or an agent calls it: the
// copy that is stopping finishes its stop, and the launch or the call gets a copy that runs after it.
// One copy runs afterwards, never none and never two. Each round signals the running copy and then, at
// once, launches or calls; the rounds repeat, so that the moments they meet at vary.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "base/Files.h"
#include "base/Json.h"
#include "control/Copies.h"
#include "control/ViaMCP.h"
#include "support/AppHome.h"
#include "support/Services.h"

namespace vt {
namespace {

const std::string kExecutable = VANTORY_EXECUTABLE;
constexpr int kRounds = 8;

// Whether `pid` has gone (an unreaped child of ours counts as gone).
bool gone(const std::string& marker, pid_t pid) {
    for (pid_t copy : test::copiesWith(marker))
        if (copy == pid) return false;
    return true;
}

// Launches at the instant the running copy is signalled: by the person, at login (which asks nothing of a
// running copy), and two at once. Afterwards exactly one of them runs and holds the instance, and the
// others have ended without a fault.
TEST(StoppingCopy, ALaunchAtTheInstantOfTheStopRunsAfterIt) {
    struct Kind {
        const char* what;
        int launches;
        bool atLogin;
    };
    const Kind kinds[] = {{"by the person", 1, false}, {"at login", 1, true}, {"two at once", 2, false}};
    test::AppHome home;
    const std::string marker = "HOME=" + home.dir.path();
    auto launch = [&](bool atLogin) {
        return std::make_unique<test::BackgroundProcess>(
            kExecutable, std::vector<std::string>{},
            home.env("", "", {atLogin ? "VANTORY_STARTED_AT_LOGIN=1" : "VANTORY_STARTED_AT_LOGIN="}));
    };
    std::unique_ptr<test::BackgroundProcess> running = launch(false);
    for (int round = 0; round < kRounds * 3; ++round) {
        const Kind& kind = kinds[round % 3];
        SCOPED_TRACE(std::string(kind.what) + ", round " + std::to_string(round));
        ASSERT_TRUE(test::waitFor(test::patience, [&] { return exists(home.instanceSocket()); }));
        ASSERT_EQ(::kill(running->pid(), SIGTERM), 0);
        std::vector<std::unique_ptr<test::BackgroundProcess>> launched;
        for (int k = 0; k < kind.launches; ++k) launched.push_back(launch(kind.atLogin));
        EXPECT_EQ(running->waitExit(test::patience), 0);

        // Every launch that found another copy has ended; the one left runs and listens.
        std::vector<std::optional<int>> ended(launched.size());
        ASSERT_TRUE(test::waitFor(test::patience, [&] {
            size_t n = 0;
            for (size_t k = 0; k < launched.size(); ++k) {
                if (!ended[k]) ended[k] = launched[k]->waitExit(0);
                n += ended[k].has_value();
            }
            return n == launched.size() || (n + 1 == launched.size() && exists(home.instanceSocket()));
        }));
        running.reset();
        for (size_t k = 0; k < launched.size(); ++k) {
            if (ended[k]) EXPECT_EQ(*ended[k], 0) << "a launch that found the copy after the stop";
            else running = std::move(launched[k]);
        }
        ASSERT_TRUE(running) << "no copy runs";
        EXPECT_EQ(test::copiesWith(marker), std::vector<pid_t>{running->pid()});
    }
}

// An agent's call at the instant the running copy is signalled: the copy that is stopping leaves the
// call (whether it had come in or not) to a copy started after it, which answers it and keeps running.
TEST(StoppingCopy, AnAgentsCallAtTheInstantOfTheStopIsAnsweredByTheCopyAfterIt) {
    test::AppHome home;
    home.seed({{"mcp", "true"}});
    const std::string marker = "HOME=" + home.dir.path();
    std::vector<std::string> environment = home.env();
    environment.push_back("PATH=/usr/bin:/bin");
    test::BackgroundProcess first(kExecutable, {}, home.env());
    ASSERT_TRUE(test::waitFor(test::patience, [&] { return exists(home.support() + "/control.sock"); }));
    pid_t running = first.pid();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(::kill(running, SIGTERM), 0);
        const auto [isError, text] = test::viaMCP({{"status", Json::object()}}, {}, environment).front();
        EXPECT_FALSE(isError) << text;
        const auto status = json::parse(text);
        EXPECT_TRUE(status && status->contains("summary")) << text;
        EXPECT_TRUE(test::waitFor(test::patience, [&] { return gone(marker, running); }));
        const std::vector<pid_t> copies = test::copiesWith(marker);
        ASSERT_EQ(copies.size(), 1u) << "a copy runs after the call, and only one";
        running = copies.front();
    }
    EXPECT_EQ(first.waitExit(0), 0);
    EXPECT_TRUE(test::stopCopies(marker));
}

}  // namespace
}  // namespace vt

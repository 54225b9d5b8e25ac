// The test hooks as a script meets them through the built program: what they could not do is said on
// standard error, and a run whose hooks failed ends with a failing status.
#include <gtest/gtest.h>

#include "base/Files.h"
#include "base/RunTool.h"
#include "support/AppHome.h"
#include "support/Services.h"

namespace vt {
namespace {

using namespace std::chrono_literals;

const std::string kExecutable = VANTORY_EXECUTABLE;

ToolOptions options(std::vector<std::string> env) {
    ToolOptions o;
    o.deadline = test::patienceSpan;
    env.push_back("PATH=/usr/bin:/bin");
    o.environment = std::move(env);
    return o;
}

// One run whose picture is taken at once and ends the program, with the given hooks beside it (a hook
// given replaces the same one of the run's own).
std::optional<ToolResult> shotRun(const test::AppHome& home, const std::string& shot, const std::vector<std::string>& more) {
    std::vector<std::string> hooks{"VANTORY_SHOT=" + shot, "VANTORY_SHOT_DELAY=0", "VANTORY_SHOT_QUIT=1"};
    hooks.insert(hooks.end(), more.begin(), more.end());
    return runTool(kExecutable, {}, options(home.env("", "", hooks)));
}

TEST(HooksEndToEnd, AHookThatCannotDoItsPartSaysSoAndTheRunFails) {
    struct Case {
        std::vector<std::string> hooks;  // beside a picture into the home
        std::vector<std::string> said;   // each found on standard error
    };
    const Case cases[] = {
        {{"VANTORY_SIZE=abcx900x700"}, {"\"abc\" is not a number", "VANTORY_SIZE 900x700 is smaller than the smallest window"}},
        {{"VANTORY_SIZE=1440"}, {"VANTORY_SIZE \"1440\" is not a width and a height"}},
        {{"VANTORY_TEST_QUIT="}, {"VANTORY_TEST_QUIT \"\" names no app"}},
        {{"VANTORY_TEST_QUIT=:"}, {"VANTORY_TEST_QUIT \":\" names no app"}},
        {{"VANTORY_SHOW=bogus"}, {"VANTORY_SHOW \"bogus\" names no page or modal"}},
        {{"VANTORY_SHOT_DELAY=-1"}, {"VANTORY_SHOT_DELAY \"-1\" is not a number of seconds"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hooks.front());
        test::AppHome home;
        const std::string shot = home.dir / "window.png";
        auto r = shotRun(home, shot, c.hooks);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->timedOut);
        EXPECT_EQ(r->exitStatus, 1) << r->err;
        for (const std::string& s : c.said) EXPECT_NE(r->err.find(s), std::string::npos) << r->err;
        EXPECT_TRUE(exists(shot)) << "the picture is still taken";
    }
}

TEST(HooksEndToEnd, AnUnwritablePictureIsSaidAndTheRunFails) {
    test::AppHome home;
    const std::string shot = home.dir / "no-such-folder/window.png";
    auto r = shotRun(home, shot, {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->exitStatus, 1) << r->err;
    EXPECT_NE(r->err.find("VANTORY_SHOT: could not write " + shot), std::string::npos) << r->err;

    // The same run with a writable path is quiet and succeeds.
    const std::string good = home.dir / "window.png";
    auto ok = shotRun(home, good, {"VANTORY_SIZE=1180x780", "VANTORY_SHOW=alerts"});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->exitStatus, 0) << ok->err;
    EXPECT_EQ(ok->err.find("vantory:"), std::string::npos) << ok->err;
    EXPECT_TRUE(exists(good));
}

// What a script asked for and did not get is said and fails the run, also where no picture is missing
// on its own: a path that names no file, tray pictures that could not be written, an app part that the
// window picture and the end of the run come before.
TEST(HooksEndToEnd, PicturesAndAnAppPartThatCannotBeHadAreSaidAndTheRunFails) {
    struct Case {
        std::vector<std::string> hooks;  // with the home's own folder for {home}
        std::string said;
    };
    const Case cases[] = {
        {{"VANTORY_SHOT=", "VANTORY_SHOT_DELAY=0", "VANTORY_SHOT_QUIT=1"}, "vantory: VANTORY_SHOT is empty"},
        {{"VANTORY_MENUBAR_SHOT={home}/no-such-folder/bar.png", "VANTORY_SHOT_QUIT=1"},
         "vantory: VANTORY_MENUBAR_SHOT: could not write {home}/no-such-folder/bar.png ("},
        {{"VANTORY_SHOT={home}/window.png", "VANTORY_SHOT_DELAY=0", "VANTORY_SHOT_QUIT=1", "VANTORY_SHOW=apps:vantory"},
         "vantory: VANTORY_SHOW \"apps:vantory\" looks for its app 4.5 s after launch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hooks.front());
        test::AppHome home;
        const auto inHome = [&](std::string text) {
            for (size_t at; (at = text.find("{home}")) != std::string::npos;) text.replace(at, 6, home.dir.path());
            return text;
        };
        std::vector<std::string> hooks;
        for (const std::string& h : c.hooks) hooks.push_back(inHome(h));
        auto r = runTool(kExecutable, {}, options(home.env("", "", hooks)));
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->timedOut);
        EXPECT_EQ(r->exitStatus, 1) << r->err;
        EXPECT_NE(r->err.find(inHome(c.said)), std::string::npos) << r->err;
    }
}

// A run set to end with its pictures ends after the last of them: the tray pictures, due 6 s after
// launch, are written although the window picture was taken at once, and the run succeeds.
TEST(HooksEndToEnd, ARunEndsAfterItsLastPicture) {
    test::AppHome home;
    const std::string shot = home.dir / "window.png", bar = home.dir / "bar.png";
    auto r = shotRun(home, shot, {"VANTORY_MENUBAR_SHOT=" + bar});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->timedOut);
    EXPECT_EQ(r->exitStatus, 0) << r->err;
    for (const std::string& file : {shot, bar, home.dir / "bar-panel-night.png", home.dir / "bar-panel-paper.png"})
        EXPECT_TRUE(exists(file)) << file;
}

// The hooks act on the launch's own window: with a copy already running, the launch says so and fails
// instead of ending as if the picture had been taken.
TEST(HooksEndToEnd, HooksWhileACopyRunsAreRefused) {
    test::AppHome home;
    test::BackgroundProcess running(kExecutable, {}, home.env());
    ASSERT_TRUE(test::waitFor(vt::test::patience, [&] { return exists(home.instanceSocket()); }));
    const std::string shot = home.dir / "window.png";
    auto r = shotRun(home, shot, {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->exitStatus, 1) << r->err;
    EXPECT_NE(r->err.find("another copy is running"), std::string::npos) << r->err;
    EXPECT_FALSE(exists(shot));
    EXPECT_TRUE(running.running());
}

}  // namespace
}  // namespace vt

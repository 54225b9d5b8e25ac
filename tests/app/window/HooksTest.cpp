// The screenshot and test hooks acting on the running shell: the window's size, a forced theme that the
// next appearance setting ends, the page or modal chosen, an app found after a while, and the window's
// picture.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "X11Windows.h"
#include "app/HookSteps.h"
#include "base/Files.h"
#include "support/Services.h"
#include "ui/kit/core/Environment.h"
#include "window/ShellFixture.h"

namespace vt {
namespace {

using test::Shell;

bool night(Shell& shell) { return ui::themeOf(shell.window()->content()).dark; }

TEST(Hooks, SizeAndThemeAtOnceUntilTheAppearanceIsNextSet) {
    Shell shell({{"appearance", "paper"}});
    ScreenshotHooks hooks;
    hooks.size = ScreenshotHooks::Size{1440, 900};
    hooks.themeDark = true;
    shell.launch(hooks);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.window(), vt::test::patienceMs));
    EXPECT_EQ(shell.window()->content()->size(), QSize(1440, 900));
    EXPECT_TRUE(night(shell));
    EXPECT_EQ(shell.model->appearance(), Appearance::paper) << "the setting itself is left alone";

    shell.model->setAppearance(Appearance::paper);
    EXPECT_FALSE(night(shell));
}

TEST(Hooks, ShowChoosesThePageOrModalAndClosesTheFirstWelcome) {
    struct Case {
        const char* value;
        Page page;
        bool welcome;
        bool share;
    };
    const Case cases[] = {
        {"dev", Page::agents(), false, false},
        {"battery", Page::metricPage(Metric::battery), false, false},
        {"welcome", Page::overview(), true, false},
        {"share", Page::overview(), false, true},
        {"quit", Page::overview(), false, false},
        {"", Page::overview(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Shell shell;  // a first launch: the welcome would show
        ScreenshotHooks hooks;
        hooks.show = ScreenshotHooks::parseShow(c.value);
        shell.launch(hooks);
        EXPECT_EQ(shell.model->page(), c.page);
        EXPECT_EQ(shell.model->showWelcome(), c.welcome);
        EXPECT_EQ(shell.model->shareOpen(), c.share);
        EXPECT_EQ(shell.setting("welcomed"), "true");
    }
}

// The app part looks through the newest sample's apps by a lower-cased part of the name: a program of
// its own name, started by a shell so that it is an app of its own.
TEST(Hooks, ShowFindsAnAppLaterToExpandOrToAskToQuit) {
    test::TempDir dir;
    const std::string name = "Vt-Show-" + std::to_string(::getpid());
    std::filesystem::copy_file("/bin/sleep", dir / name);
    ::chmod((dir / name).c_str(), 0755);
    test::BackgroundProcess app("/bin/sh", {"-c", "\"$0\" 20; exit $?", dir / name});
    for (const char* word : {"apps", "quit"}) {
        SCOPED_TRACE(word);
        Shell shell;
        ScreenshotHooks hooks;
        hooks.show = ScreenshotHooks::parseShow(std::string(word) + ":SHOW-" + std::to_string(::getpid()));
        hooks.showAppDelay = 1.5;
        shell.launch(hooks);
        if (std::string(word) == "apps") {
            EXPECT_EQ(shell.model->page(), Page::apps()) << "the word chooses the page at once";
            ASSERT_TRUE(QTest::qWaitFor([&] { return shell.model->expandedApp().has_value(); }, vt::test::patienceMs));
            EXPECT_EQ(*shell.model->expandedApp(), "proc:" + name);
            EXPECT_FALSE(shell.model->quitRequest());
        } else {
            EXPECT_EQ(shell.model->page(), Page::overview()) << "the page waits for the app";
            ASSERT_TRUE(QTest::qWaitFor([&] { return shell.model->quitRequest().has_value(); }, vt::test::patienceMs));
            EXPECT_EQ(shell.model->quitRequest()->app()->name, name);
            EXPECT_EQ(shell.model->page(), Page::apps());
        }
    }
}

// The hooks' later work that reads the sample waits for the first one, and a picture after it keeps its
// distance from it: on a busy machine the app a hook names is still found, and the picture still shows
// what finding it set up.
TEST(HookSteps, WorkThatReadsTheSampleWaitsForItAndWhatFollowsKeepsItsDistance) {
    EXPECT_DOUBLE_EQ(HookSteps::due(6.5, 4.5, 4.5), 6.5);   // the step before on time: its own delay
    EXPECT_DOUBLE_EQ(HookSteps::due(6.5, 4.5, 9.0), 11.0);  // the step before late: as far after it
    EXPECT_DOUBLE_EQ(HookSteps::due(6.0, 6.0, 7.5), 7.5);

    bool sample = false;
    std::vector<std::pair<std::string, qint64>> ran;
    QElapsedTimer clock;
    HookSteps steps([&] { return sample; });
    steps.add({0.3, false, [&] { ran.emplace_back("picture", clock.elapsed()); }});
    steps.add({0.1, true, [&] { ran.emplace_back("find", clock.elapsed()); }});
    clock.start();
    steps.start();
    // Both delays pass before the first sample comes: nothing runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.elapsed() >= 500; }, vt::test::patienceMs));
    EXPECT_TRUE(ran.empty());
    sample = true;
    steps.sampleCame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }, vt::test::patienceMs));
    EXPECT_EQ(ran[0].first, "find");
    EXPECT_EQ(ran[1].first, "picture");
    EXPECT_GE(ran[1].second - ran[0].second, 199);
}

TEST(Hooks, TheWindowPictureIsWrittenAfterItsDelay) {
    Shell shell;
    const std::string path = shell.dir / "window.png";
    ScreenshotHooks hooks;
    hooks.shot = path;
    hooks.shotDelay = 0.5;
    hooks.themeDark = false;
    shell.launch(hooks);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QImage(QString::fromStdString(path)).isNull(); }, vt::test::patienceMs));
    const QImage picture(QString::fromStdString(path));
    EXPECT_EQ(picture.size(), shell.window()->size() * shell.window()->devicePixelRatio());
    // The page ground of the forced paper theme, low in the window where the content lies, under the
    // scrim of the welcome a first launch shows.
    const QColor ground = picture.pixelColor(picture.width() - 20, picture.height() - 20);
    const QColor bg = ui::Theme::paper.bg();
    const auto dim = [](int c) { return qRound(c * 127 / 255.0); };
    EXPECT_EQ(ground, QColor(dim(bg.red()), dim(bg.green()), dim(bg.blue())));
}

// A window that another lies over (a second copy on the same display) keeps taking samples while its
// picture is due, so the picture shows the state of its moment, not the one the window froze at when it
// was covered. Once the picture is taken, the cover counts again.
TEST(Hooks, ACoveredWindowKeepsTakingSamplesUntilItsPicture) {
    Shell shell;
    const std::string path = shell.dir / "window.png";
    ScreenshotHooks hooks;
    hooks.shot = path;
    hooks.shotDelay = 2;
    shell.launch(hooks);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.window(), vt::test::patienceMs));
    test::X11Windows x(qEnvironmentVariable("DISPLAY").toStdString());
    ASSERT_TRUE(x.ok());
    const QRect frame = shell.window()->frameGeometry();
    const xcb_window_t cover = x.cover({frame.x() - 10, frame.y() - 10, frame.width() + 20, frame.height() + 20});
    bool seen = true;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (exists(path)) return true;
            seen = seen && shell.model->windowVisible() && shell.model->hooks.windowOnScreen();
            return false;
        },
        vt::test::patienceMs));
    EXPECT_TRUE(seen) << "the covered window stopped taking samples before its picture";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shell.model->windowVisible(); }, vt::test::patienceMs));
    EXPECT_FALSE(shell.model->hooks.windowOnScreen());
    x.remove(cover);
}

}  // namespace
}  // namespace vt

// The task-bar setting on X11: off puts the skip-taskbar state on the window, whether it is set before the
// window shows, while it shows, or kept across a close and a show.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

#include "X11Windows.h"
#include "window/ShellFixture.h"

namespace vt {
namespace {

using test::Shell;

bool skipsTaskBar(MainWindow* w) {
    test::X11Windows x(qEnvironmentVariable("DISPLAY").toStdString());
    auto states = x.states(static_cast<xcb_window_t>(w->winId()));
    return std::find(states.begin(), states.end(), "_NET_WM_STATE_SKIP_TASKBAR") != states.end();
}

// Returns once the X server has done every request the shell has made so far, so that what it then says
// of the window is final: the server answers a client's requests in order.
void doneByTheServer() {
    QCoreApplication::sendPostedEvents();
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool skipsWithin(MainWindow* w, bool skip) {
    return QTest::qWaitFor([&] { return skipsTaskBar(w) == skip; }, vt::test::patienceMs);
}

TEST(TaskBar, OffPutsTheSkipTaskbarStateOnTheWindow) {
    Shell shell({{"dock", "false"}});
    shell.delegate->tray.reachable = [] { return true; };
    ASSERT_TRUE(shell.launchShown());
    MainWindow* w = shell.window();
    EXPECT_TRUE(skipsWithin(w, true));
    EXPECT_FALSE(shell.delegate->inTaskBar());

    shell.model->setShowInDock(true);
    EXPECT_TRUE(skipsWithin(w, false));
    shell.model->setShowInDock(false);
    EXPECT_TRUE(skipsWithin(w, true));

    // A closed window may lose its states; it gets the state again when shown.
    w->close();
    shell.delegate->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, vt::test::patienceMs));
    EXPECT_TRUE(skipsWithin(w, true));
}

TEST(TaskBar, OnByDefaultAndARepeatedValueChangesNothing) {
    Shell shell;
    ASSERT_TRUE(shell.launchShown());
    MainWindow* w = shell.window();
    EXPECT_TRUE(shell.delegate->inTaskBar());
    EXPECT_FALSE(skipsTaskBar(w));
    shell.model->setShowInDock(true);
    doneByTheServer();
    EXPECT_FALSE(skipsTaskBar(w));
}

// Without a tray host a window kept out of the task bar and then closed could not be found again: it is
// minimised into the task bar instead, and leaves it again once it is back.
TEST(TaskBar, WithoutATrayHostAClosedWindowWaitsInTheTaskBar) {
    Shell shell({{"dock", "false"}});
    shell.delegate->tray.reachable = [] { return false; };
    ASSERT_TRUE(shell.launchShown());
    MainWindow* w = shell.window();
    ASSERT_TRUE(skipsWithin(w, true));
    test::X11Windows x(qEnvironmentVariable("DISPLAY").toStdString());
    x.close(static_cast<xcb_window_t>(w->winId()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->isMinimized(); }, vt::test::patienceMs));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(skipsWithin(w, false));
    shell.delegate->showWindow();
    EXPECT_TRUE(skipsWithin(w, true));
}

}  // namespace
}  // namespace vt

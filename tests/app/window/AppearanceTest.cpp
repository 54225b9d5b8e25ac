// The window's palette: night and paper as the setting says, and under "system" the desktop portal's
// colour scheme, followed live, with the application palette where the portal states nothing.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QPalette>

#include "ui/kit/core/Environment.h"
#include "window/FakePortal.h"
#include "window/ShellFixture.h"

namespace vt {
namespace {

using test::FakePortal;
using test::Shell;

bool nightWithin(Shell& shell, bool night) {
    return QTest::qWaitFor([&] { return ui::themeOf(shell.window()->content()).dark == night; }, vt::test::patienceMs);
}

// Returns once what `sender` has signalled so far has reached the shell and been handled. The bus has
// passed the signals on once it answers the sender; its answer to a call of the shell's own connection
// then comes behind them, and the connection posts a signal's delivery before it hands over an answer.
void heardFrom(FakePortal& sender) {
    sender.roundTrip();
    QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
        QDBus::Block, vt::test::patienceMs);
    QCoreApplication::sendPostedEvents();
}

TEST(Appearance, TheSettingPicksThePaletteAndSystemFollowsThePortalLive) {
    FakePortal portal(1, "portal");
    ASSERT_TRUE(portal.ok());
    Shell shell;
    shell.launch();
    EXPECT_TRUE(nightWithin(shell, true)) << "the portal prefers dark";

    portal.change(2);
    EXPECT_TRUE(nightWithin(shell, false)) << "the portal turned light";

    // Only the portal itself is heard.
    FakePortal stranger(1, "stranger", false);
    stranger.change(1);
    heardFrom(stranger);
    EXPECT_FALSE(ui::themeOf(shell.window()->content()).dark);

    shell.model->setAppearance(Appearance::night);
    EXPECT_TRUE(ui::themeOf(shell.window()->content()).dark);
    portal.change(2);
    heardFrom(portal);
    EXPECT_TRUE(ui::themeOf(shell.window()->content()).dark) << "a forced palette ignores the desktop";

    shell.model->setAppearance(Appearance::paper);
    EXPECT_FALSE(ui::themeOf(shell.window()->content()).dark);

    shell.model->setAppearance(Appearance::system);
    portal.change(1);
    EXPECT_TRUE(nightWithin(shell, true));

    // "No preference": the palette decides, and this display's palette is light.
    portal.change(0);
    EXPECT_TRUE(nightWithin(shell, false));
}

// A portal still starting when the window opens lets the first Read go unanswered: the window asks again
// rather than taking the palette's light for the desktop's preference.
TEST(Appearance, APortalSlowToAnswerIsAskedAgain) {
    FakePortal portal(1, "portal", true, 1);
    ASSERT_TRUE(portal.ok());
    Shell shell;
    shell.launch();
    EXPECT_TRUE(nightWithin(shell, true)) << "the portal prefers dark";
    EXPECT_GE(portal.reads(), 2);
}

// The window's own menu bar takes the palette with the rest of the window, not the style's light grey.
TEST(Appearance, TheMenuBarFollowsThePalette) {
    Shell shell;
    ASSERT_TRUE(shell.launchShown());
    QMenuBar* bar = shell.window()->menuBar();
    for (Appearance a : {Appearance::night, Appearance::paper}) {
        shell.model->setAppearance(a);
        const ui::Theme t = ui::themeOf(shell.window()->content());
        const QImage shot = bar->grab().toImage();
        // Beyond the last menu title: the bar's own ground.
        EXPECT_EQ(shot.pixelColor(shot.width() - 4, shot.height() / 2), t.bg()) << (t.dark ? "night" : "paper");
    }
}

TEST(Appearance, WithoutAPortalTheApplicationPaletteDecides) {
    Shell shell;
    shell.launch();
    EXPECT_FALSE(ui::themeOf(shell.window()->content()).dark);

    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    EXPECT_TRUE(nightWithin(shell, true));
    QApplication::setPalette(light);
    EXPECT_TRUE(nightWithin(shell, false));
}

}  // namespace
}  // namespace vt

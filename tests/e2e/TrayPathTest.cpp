// The tray path of the built program: on an X display and a session bus of the test's own, with a
// StatusNotifierWatcher of the test's on that bus, a launch at login keeps its window closed and puts
// its items in the tray, and VANTORY_MENUBAR_SHOT writes the item grid and the panel in both themes
// before VANTORY_SHOT_QUIT ends it in order.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "E2eRun.h"
#include "PictureCheck.h"
#include "X11Windows.h"
#include "base/Files.h"
#include "support/Services.h"

namespace vt::test {
namespace {

const std::string kWatcher = VT_TRAY_WATCHER;

TEST(TrayPath, ALoginLaunchLivesInTheTrayAndPicturesIt) {
    PrivateDisplay display;
    PrivateBus bus;
    ASSERT_TRUE(display.ok());
    ASSERT_TRUE(bus.ok());
    E2eHome home;
    ASSERT_TRUE(home.prepare({}));
    const std::string log = home.dir / "watcher.log";
    BackgroundProcess watcher("/usr/bin/python3", {"-m", "dbusmock", "--session", "--template", kWatcher, "-l", log},
                              {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
    ASSERT_TRUE(waitFor(vt::test::patience, [&] { return exists(log); }));

    std::filesystem::create_directories(kShotsDir);
    const std::string bar = kShotsDir + "/tray.png";
    for (const char* suffix : {".png", "-panel-night.png", "-panel-paper.png"})
        std::filesystem::remove(kShotsDir + "/tray" + suffix);
    X11Windows x(display.display());
    ASSERT_TRUE(x.ok());
    BackgroundProcess app(kExecutable, {},
                          home.environment({"VANTORY_STARTED_AT_LOGIN=1", "VANTORY_MENUBAR_SHOT=" + bar, "VANTORY_SHOT_QUIT=1"},
                                           display.display(), bus.address()));
    bool windowShown = false;
    std::optional<int> status;
    waitFor(vt::test::patience, [&] {
        const auto w = x.find("Vantory");
        windowShown = windowShown || (w && x.mapped(*w));
        return (status = app.waitExit(0)).has_value();
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(windowShown);
    // The items registered with the watcher.
    EXPECT_NE(readFile(log).value_or("").find("RegisterStatusNotifierItem"), std::string::npos) << readFile(log).value_or("");

    PictureRules grid;
    grid.width = 720;
    grid.height = 196;
    grid.scale = 2;
    for (const std::string& fault : checkPicture(bar, grid, ui::Theme::night)) ADD_FAILURE() << "grid: " << fault;
    for (bool dark : {true, false}) {
        PictureRules panel;
        panel.width = 340;
        panel.scale = 2;
        const std::string path = kShotsDir + (dark ? "/tray-panel-night.png" : "/tray-panel-paper.png");
        for (const std::string& fault : checkPicture(path, panel, dark ? ui::Theme::night : ui::Theme::paper))
            ADD_FAILURE() << path << ": " << fault;
    }
}

}  // namespace
}  // namespace vt::test

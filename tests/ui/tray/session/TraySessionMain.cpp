// The main of the tray's session tests: a real X server (Xvfb) and a session bus of their own, then a
// QApplication on the xcb platform, so tray items go through the same paths as on a desktop.
#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include "TraySession.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/core/Motion.h"

namespace vt::test {
namespace {
PrivateBus* bus = nullptr;
}
PrivateBus& sessionBus() { return *bus; }
}  // namespace vt::test

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Reading the list of tests needs no session.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    vt::test::PrivateDisplay display;
    vt::test::PrivateBus bus;
    if (!display.ok() || !bus.ok()) {
        std::fprintf(stderr, "tray session: %s did not start\n", display.ok() ? "dbus-daemon" : "Xvfb");
        return 1;
    }
    vt::test::bus = &bus;
    setenv("DISPLAY", display.display().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_SCALE_FACTOR");
    unsetenv("QT_FONT_DPI");
    setenv("TZ", "UTC", 1);
    int rc = 1;
    {
        QApplication app(argc, argv);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        vt::ui::Typeface::registerFonts();
        vt::ui::Motion::setEnabled(false);
        rc = RUN_ALL_TESTS();
    }
    return rc;
}

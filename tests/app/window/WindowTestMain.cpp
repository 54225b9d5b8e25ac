// The main of the shell's window tests: the shell runs in this process on an X display and a session bus
// of its own (Xvfb and a dbus-daemon, no window manager), in a throwaway home, so the window system's
// view of the window can be read back. Reading the test list at build time starts neither.
#include <QApplication>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "support/Services.h"
#include "support/TestSupport.h"
#include "ui/kit/core/Motion.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    auto display = std::make_unique<vt::test::PrivateDisplay>();
    auto bus = std::make_unique<vt::test::PrivateBus>();
    if (!display->ok() || !bus->ok()) {
        std::fprintf(stderr, "window tests: no private display (%d) or session bus (%d)\n", display->ok(), bus->ok());
        return 1;
    }
    auto home = std::make_unique<vt::test::TempDir>();
    const std::string runtime = *home / "runtime";
    ::mkdir(runtime.c_str(), 0700);
    setenv("DISPLAY", display->display().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("HOME", home->path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    for (const char* v : {"WAYLAND_DISPLAY", "QT_SCALE_FACTOR", "QT_FONT_DPI", "CLAUDE_CONFIG_DIR", "VANTORY_SHOW",
                          "VANTORY_STARTED_AT_LOGIN"})
        unsetenv(v);

    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        vt::ui::Motion::setEnabled(false);
        status = RUN_ALL_TESTS();
    }
    return status;
}

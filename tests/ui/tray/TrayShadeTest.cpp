#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include "TrayInkCheck.h"
#include "TraySamples.h"
#include "state/ModelFixture.h"
#include "support/TestSupport.h"
#include "ui/tray/StatusBar.h"
#include "ui/tray/TrayHost.h"
#include "ui/tray/XfcePanel.h"

namespace vt::ui {
namespace {

TEST(TrayShade, AnXEmbedTraysForegroundColourTellsItsShade) {
    EXPECT_EQ(TrayHost::darkFromTrayColours({61166, 61166, 60652, 61166, 61166, 60652}), true);  // XFCE's, dark
    EXPECT_EQ(TrayHost::darkFromTrayColours({0x2e2e, 0x3434, 0x3636}), false);
    EXPECT_EQ(TrayHost::darkFromTrayColours({65535, 65535}), std::nullopt);
    EXPECT_EQ(TrayHost::darkFromTrayColours({}), std::nullopt);
}

QVariantMap xfcePanel(std::initializer_list<std::pair<const char*, QVariant>> extra) {
    QVariantMap m{
        {"/panels", QVariantList{1, 2}},
        {"/panels/panel-1/plugin-ids", QVariantList{1, 6, 12}},
        {"/panels/panel-2/plugin-ids", QVariantList{15}},
        {"/plugins/plugin-1", "applicationsmenu"},
        {"/plugins/plugin-6", "systray"},
        {"/plugins/plugin-12", "clock"},
        {"/plugins/plugin-15", "showdesktop"},
    };
    for (const auto& [key, value] : extra) m.insert(key, value);
    return m;
}

TEST(TrayShade, TheXfcePanelsSettingsTellItsShade) {
    struct Case {
        const char* name;
        QVariantMap panel;
        QString theme;
        std::optional<bool> dark;
    };
    const std::vector<Case> cases = {
        {"no settings", {}, "", std::nullopt},
        {"the stock panel: dark mode", xfcePanel({{"/panels/dark-mode", true}}), "Adwaita", true},
        {"dark mode off, a light theme", xfcePanel({{"/panels/dark-mode", false}}), "Adwaita", false},
        {"dark mode off, a dark theme", xfcePanel({}), "Adwaita-dark", true},
        {"a light solid colour on the tray's panel",
         xfcePanel({{"/panels/dark-mode", true}, {"/panels/panel-1/background-style", 1u},
                    {"/panels/panel-1/background-rgba", QVariantList{0.93, 0.93, 0.9, 1.0}}}),
         "", false},
        {"a dark solid colour on the tray's panel",
         xfcePanel({{"/panels/panel-1/background-style", 1u}, {"/panels/panel-1/background-rgba", QVariantList{0.1, 0.2, 0.3, 1.0}}}),
         "", true},
        {"a colour on another panel counts for nothing",
         xfcePanel({{"/panels/dark-mode", true}, {"/panels/panel-2/background-style", 1u},
                    {"/panels/panel-2/background-rgba", QVariantList{1.0, 1.0, 1.0, 1.0}}}),
         "", true},
        {"a picture on the tray's panel", xfcePanel({{"/panels/dark-mode", true}, {"/panels/panel-1/background-style", 2u}}),
         "", std::nullopt},
        // Another tray (trayer, say) holds the items of a session whose XFCE panel has none.
        {"no panel has a tray", xfcePanel({{"/panels/dark-mode", true}, {"/plugins/plugin-6", "pager"}}), "Adwaita-dark",
         std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(XfcePanel::darkFrom(c.panel, c.theme), c.dark) << c.name;
}

// The items' ink follows the tray's host alone. Neither the program (the window's appearance, which the
// popover follows, or the application's palette) nor the desktop's name changes it: a session named
// after XFCE or GNOME may hold another tray than that desktop's dark panel, so where the host says
// nothing (as here, with no panel to ask) the ink is ringed and reads on a dark and on a light ground.
TEST(TrayShade, NeitherTheProgramNorTheDesktopsNameSetsTheTrayInk) {
    const QPalette before = QApplication::palette();
    for (const char* name : {"XFCE", "ubuntu:GNOME", "KDE", ""}) {
        SCOPED_TRACE(std::string("desktop \"") + name + "\"");
        vt::test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", name);
        std::vector<QImage> pictures;
        for (bool night : {true, false}) {
            QPalette palette = before;
            palette.setColor(QPalette::Window, night ? QColor(0x20, 0x20, 0x20) : QColor(0xf4, 0xf4, 0xf4));
            QApplication::setPalette(palette);
            vt::test::ModelFixture f;
            Model& model = f.make();
            model.setMenuItems(completeMenuItems({{Metric::memory, true, MenuMode::value}}));
            StatusBar bar{model};
            bar.hooks.hostPresent = [] { return true; };
            bar.hooks.panelDark = [night] { return night; };
            model.start();
            bar.sync();
            auto sample = std::make_shared<Snapshot>(test::busySample());
            sample->time = f.clock.now();
            f.sampler.deliver(sample);
            bar.update();
            ASSERT_TRUE(bar.item(Metric::memory));
            pictures.push_back(bar.item(Metric::memory)->icon().pixmap(QSize(22, 22), 1.0).toImage());
        }
        QApplication::setPalette(before);
        EXPECT_EQ(pictures[0], pictures[1]);
        EXPECT_GE(test::readableInk(pictures[0], test::darkPanel).height, 10);
        EXPECT_GE(test::readableInk(pictures[0], test::lightPanel).height, 10);
    }
}

}  // namespace
}  // namespace vt::ui

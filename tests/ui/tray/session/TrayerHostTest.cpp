// The tray on trayer, Debian's stand-alone XEmbed tray: it gives each item a window of its own choosing,
// 22 pixels wide and as tall as its height leaves (22 × 22 at a height of 24, 22 × 24 at its default 26,
// 22 × 28 at 30), on a light ground of which it says nothing. The items must carry a figure that reads
// in each of these slots, ringed for a ground nobody named, whatever desktop the session is named after.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <map>

#include "DefaultItems.h"
#include "Trayer.h"
#include "TrayInkCheck.h"
#include "TraySession.h"
#include "support/TestSupport.h"
#include "ui/tray/TrayHost.h"

namespace vt::ui {
namespace {

struct Slot {
    int height;          // trayer's --height
    QSize slot;          // the window it gives each item
    const char* desktop;  // XDG_CURRENT_DESKTOP of the session (none: unset)
};

class TrayerSlots : public ::testing::TestWithParam<Slot> {};

TEST_P(TrayerSlots, EveryDefaultItemCarriesAReadableFigure) {
    const Slot c = GetParam();
    vt::test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", c.desktop);
    Trayer trayer(c.height);
    ASSERT_TRUE(trayer.ok()) << "trayer did not take the tray";
    QColor ground;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (ground = vt::test::panelGround(c.height)).isValid() && ground != Qt::black; }, vt::test::patienceMs));

    DefaultItems shown;
    ASSERT_TRUE(shown.bar.hasTrayHost());

    // Docked, given trayer's slot and painted.
    std::map<QString, QWidget*> items;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        items = dockedItems();
        if (items.size() != 3) return false;
        for (const auto& [title, w] : items)
            if (w->size() != c.slot || !painted(onScreen(w), ground)) return false;
        return true;
    }, vt::test::patienceMs)) << items.size() << " items docked";
    for (const auto& [title, w] : items) {
        SCOPED_TRACE(title.toStdString() + " in " + std::to_string(c.slot.width()) + "×" +
                     std::to_string(c.slot.height()) + " on " + ground.name().toStdString());
        const QImage picture = onScreen(w);
        const test::Ink ink = test::readableInk(picture, ground);
        // The figure fills most of the square as wide as the slot, never the few rows a picture shrunk to
        // the slot's width would leave, and its ring stands from the ground as text of the highest
        // contrast asked for does (7:1).
        EXPECT_GE(ink.height, 12);
        EXPECT_GE(ink.pixels, 40);
        EXPECT_GE(ink.best, 7.0);
    }
}

// trayer at 24, its default 26 and 30; the first two in sessions named after desktops whose own panels
// are dark, which say nothing about trayer's ground.
INSTANTIATE_TEST_SUITE_P(Heights, TrayerSlots,
                         ::testing::Values(Slot{24, {22, 22}, "XFCE"}, Slot{26, {22, 24}, "ubuntu:GNOME"},
                                           Slot{30, {22, 28}, nullptr}),
                         [](const auto& info) { return "height" + std::to_string(info.param.height); });

}  // namespace
}  // namespace vt::ui

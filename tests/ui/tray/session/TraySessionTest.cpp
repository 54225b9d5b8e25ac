#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QTest>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

#include "HostSide.h"
#include "TraySession.h"
#include "state/ModelFixture.h"
#include "ui/tray/StatusBar.h"
#include "ui/tray/TrayHost.h"

namespace vt::ui {
namespace {

std::vector<MenuItemConfig> threeItems() {
    return completeMenuItems({{Metric::cpu, true, MenuMode::both},
                              {Metric::memory, true, MenuMode::value},
                              {Metric::network, true, MenuMode::value}});
}

// Qt chooses between StatusNotifierItems and XEmbed once per process, when the first item is made, so each
// of these tests needs a process of its own (as ctest runs them).
bool itemsMade = false;

struct Session {
    vt::test::ModelFixture f;
    Model& model = f.make();
    StatusBar bar{model};

    Session() {
        model.setMenuItems(threeItems());
        model.start();
        bar.hooks.trayDark = [] { return true; };
        bar.setHostPoll(std::chrono::milliseconds(100));
        model.hooks.onSample = [this] { bar.update(); };
    }
    void deliver(double cpu) {
        auto s = std::make_shared<Snapshot>();
        s->time = f.clock.now();
        s->cpu.total = cpu;
        s->network.outRate = 1'200'000;
        f.sampler.deliver(s);
    }
};

TEST(TraySession, ItemsAppearWhenAWatcherStartsAndFollowTheSamples) {
    if (std::exchange(itemsMade, true)) GTEST_SKIP() << "Qt has chosen its tray protocol in this process already";
    Session t;
    t.bar.sync();
    EXPECT_FALSE(t.bar.hasTrayHost());
    EXPECT_FALSE(t.bar.item(Metric::cpu));
    t.deliver(0.42);

    auto watcher = vt::test::sessionBus().startMock(VT_TRAY_WATCHER, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.bar.item(Metric::cpu) != nullptr; }, vt::test::patienceMs));
    EXPECT_TRUE(t.bar.hasTrayHost());

    // Every enabled metric registered, in the order the items were made: from the last to the first.
    HostSide host;
    QStringList items;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (items = host.registeredItems()).size() == 3; }, vt::test::patienceMs)) << items.size();
    QStringList titles;
    for (const QString& item : items) titles << host.toolTip(item).section(':', 0, 0);
    EXPECT_EQ(titles, (QStringList{"Network", "Memory", "CPU"}));
    const QString cpu = items[2];
    EXPECT_EQ(host.toolTip(cpu), "CPU: 42%");

    // The pictures are the squares tray hosts draw, each painted at its own size.
    const auto before = host.iconPixmaps(cpu);
    ASSERT_FALSE(before.empty());
    std::vector<QSize> sizes;
    for (const auto& [size, data] : before) sizes.push_back(size);
    EXPECT_EQ(sizes, (std::vector<QSize>{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {44, 44}, {48, 48}}));

    t.deliver(0.97);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.toolTip(cpu) == "CPU: 97%"; }, vt::test::patienceMs));
    const auto after = host.iconPixmaps(cpu);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after.front().second, before.front().second);

    // Activate opens the 340-point panel in a popup with a 1-point edge; a second one closes it. While
    // it is open the tooltips stay as they were, also after a new sample: a host shows a changed tooltip
    // again by the pointer, over the panel, and leaves it there after the panel closes.
    host.activate(cpu);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, vt::test::patienceMs));
    EXPECT_EQ(QApplication::activePopupWidget()->width(), 340 + 2);
    EXPECT_TRUE(t.model.panelVisible());
    t.deliver(0.98);
    EXPECT_EQ(host.toolTip(cpu).toStdString(), "CPU: 97%");
    host.activate(cpu);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, vt::test::patienceMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.model.panelVisible(); }, vt::test::patienceMs));
    EXPECT_EQ(host.toolTip(cpu).toStdString(), "CPU: 98%");
    EXPECT_EQ(host.toolTip(items[1]).section(':', 0, 0).toStdString(), "Memory");

    // The panel quits: the tray is gone, which the shell hears so that it can show the window.
    std::vector<bool> heard;
    QObject::connect(&t.bar, &StatusBar::trayHostChanged, [&](bool present) { heard.push_back(present); });
    watcher.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.bar.hasTrayHost(); }, vt::test::patienceMs));
    EXPECT_EQ(heard, std::vector<bool>{false});
}

// An XEmbed system tray, as older panels have: it owns the tray selection of the screen and counts the
// dock requests that icons send it.
class FakeXEmbedTray {
public:
    FakeXEmbedTray() {
        int screen = 0;
        c_ = xcb_connect(nullptr, &screen);
        const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          root->root_visual, 0, nullptr);
        xcb_set_selection_owner(c_, window_, atom("_NET_SYSTEM_TRAY_S" + std::to_string(screen)), XCB_CURRENT_TIME);
        opcode_ = atom("_NET_SYSTEM_TRAY_OPCODE");
        xcb_flush(c_);
    }
    ~FakeXEmbedTray() { xcb_disconnect(c_); }

    // Says the colours the tray wants icons drawn in (red, green, blue of the foreground first), and
    // waits until the server holds them.
    void setColours(const std::vector<uint32_t>& colours) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 32,
                            uint32_t(colours.size()), colours.data());
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }

    int dockRequests() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
                if (m->type == opcode_ && m->data.data32[1] == 0) ++docks_;  // SYSTEM_TRAY_REQUEST_DOCK
            }
            std::free(e);
        }
        return docks_;
    }

private:
    xcb_atom_t atom(const std::string& name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(name.size()), name.c_str()), nullptr);
        xcb_atom_t a = XCB_ATOM_NONE;
        if (r) a = r->atom;
        std::free(r);
        return a;
    }
    xcb_connection_t* c_;
    xcb_window_t window_;
    xcb_atom_t opcode_;
    int docks_ = 0;
};

TEST(TraySession, AnXEmbedTrayTakesTheItemsWhereNoWatcherIs) {
    if (std::exchange(itemsMade, true)) GTEST_SKIP() << "Qt has chosen its tray protocol in this process already";
    FakeXEmbedTray tray;
    EXPECT_FALSE(TrayHost::statusNotifierHost());
    EXPECT_TRUE(TrayHost::xembedTray());
    // Its shade is the one its foreground colour is meant for, asked anew each time.
    EXPECT_EQ(TrayHost::xembedTrayDark(), std::nullopt);
    tray.setColours({61166, 61166, 60652, 61166, 61166, 60652});
    EXPECT_EQ(TrayHost::xembedTrayDark(), true);
    tray.setColours({0x2e2e, 0x3434, 0x3636});
    EXPECT_EQ(TrayHost::xembedTrayDark(), false);
    Session t;
    t.bar.sync();
    EXPECT_TRUE(t.bar.hasTrayHost());
    t.deliver(0.42);
    EXPECT_EQ(t.bar.item(Metric::cpu)->toolTip(), "CPU: 42%");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.dockRequests() == 3; }, vt::test::patienceMs)) << tray.dockRequests();

    // A press on an item opens the popover under it. While it is open the popup holds the pointer, so a
    // press on an item reaches the popup, outside it: that only closes it, and is not handed on to the
    // item to open it again.
    QWidget* icon = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QSystemTrayIconSys") && w->isVisible()) icon = w;
    ASSERT_TRUE(icon);
    QTest::mouseClick(icon, Qt::LeftButton, {}, QPoint(11, 11));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, vt::test::patienceMs));
    QWidget* popup = QApplication::activePopupWidget();
    EXPECT_EQ(popup->width(), 340 + 2);
    EXPECT_GE(popup->y(), icon->geometry().bottom());  // below the item
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->mapFromGlobal(icon->mapToGlobal(QPoint(11, 11))));
    QCoreApplication::processEvents();  // whatever the click set in motion, an opening included
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(popup->isVisible());
}

}  // namespace
}  // namespace vt::ui

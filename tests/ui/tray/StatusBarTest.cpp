#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "TraySamples.h"
#include "state/ModelFixture.h"
#include "ui/kit/Theme.h"
#include "ui/tray/MenuPanel.h"
#include "ui/tray/Popover.h"
#include "ui/tray/StatusBar.h"

namespace vt::ui {
namespace {

std::vector<MenuItemConfig> itemsOn(std::initializer_list<std::pair<Metric, MenuMode>> on) {
    std::vector<MenuItemConfig> items;
    for (auto [metric, mode] : on) items.push_back({metric, true, mode});
    return completeMenuItems(items);
}

// A state on fakes and a status bar in a session that has a tray host with a dark panel.
struct TrayFixture {
    vt::test::ModelFixture f;
    Model& model = f.make();
    StatusBar bar{model};
    bool host = true;
    std::optional<bool> dark = true;

    TrayFixture() {
        bar.hooks.hostPresent = [this] { return host; };
        bar.hooks.trayDark = [this] { return dark; };
        model.start();
    }
    void deliver(const Snapshot& s) {
        auto sample = std::make_shared<Snapshot>(s);
        sample->time = f.clock.now();
        f.sampler.deliver(sample);
        bar.update();
    }
    // The items in the order they were made.
    std::vector<QSystemTrayIcon*> made() const {
        const QList<QSystemTrayIcon*> found = bar.findChildren<QSystemTrayIcon*>(Qt::FindDirectChildrenOnly);
        return {found.begin(), found.end()};
    }
};

TEST(StatusBar, SyncFollowsTheSettings) {
    TrayFixture t;
    struct Step {
        const char* name;
        std::vector<MenuItemConfig> items;
        std::vector<Metric> shown;
        bool fallback;
    };
    const std::vector<Step> steps = {
        {"all off: the icon item only", completeMenuItems({}), {}, true},
        {"three on", itemsOn({{Metric::cpu, MenuMode::both}, {Metric::memory, MenuMode::value}, {Metric::network, MenuMode::value}}),
         {Metric::cpu, Metric::memory, Metric::network}, false},
        {"one more", itemsOn({{Metric::cpu, MenuMode::both}, {Metric::gpu, MenuMode::graph}, {Metric::memory, MenuMode::value}, {Metric::network, MenuMode::value}}),
         {Metric::cpu, Metric::memory, Metric::gpu, Metric::network}, false},
        {"one off", itemsOn({{Metric::cpu, MenuMode::both}, {Metric::network, MenuMode::value}}),
         {Metric::cpu, Metric::network}, false},
        {"all off again", completeMenuItems({}), {}, true},
    };
    for (const Step& s : steps) {
        std::map<Metric, QSystemTrayIcon*> before;
        for (Metric m : allMetrics) before[m] = t.bar.item(m);
        t.model.setMenuItems(s.items);
        t.bar.sync();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (Metric m : allMetrics) {
            const bool on = std::find(s.shown.begin(), s.shown.end(), m) != s.shown.end();
            EXPECT_EQ(t.bar.item(m) != nullptr, on) << s.name << " " << toString(m);
            // An item that stays on is the same item, kept where it is.
            if (on && before[m]) {
                EXPECT_EQ(t.bar.item(m), before[m]) << s.name << " " << toString(m);
            }
        }
        EXPECT_EQ(t.bar.fallback() != nullptr, s.fallback) << s.name;
        EXPECT_EQ(t.made().size(), s.shown.size() + (s.fallback ? 1 : 0)) << s.name;
    }
}

TEST(StatusBar, ItemsAreMadeFromTheLastEnabledToTheFirst) {
    TrayFixture t;
    t.model.setMenuItems(itemsOn({{Metric::cpu, MenuMode::both}, {Metric::memory, MenuMode::value}, {Metric::network, MenuMode::value}}));
    t.bar.sync();
    EXPECT_EQ(t.made(), (std::vector<QSystemTrayIcon*>{t.bar.item(Metric::network), t.bar.item(Metric::memory),
                                                      t.bar.item(Metric::cpu)}));
}

TEST(StatusBar, ItemsShowNothingBeforeTheFirstSampleThenTheirReading) {
    TrayFixture t;
    t.model.setMenuItems(itemsOn({{Metric::cpu, MenuMode::both}, {Metric::network, MenuMode::value}}));
    t.bar.sync();
    QSystemTrayIcon* cpu = t.bar.item(Metric::cpu);
    ASSERT_TRUE(cpu);
    EXPECT_TRUE(cpu->toolTip().isEmpty());
    EXPECT_EQ(cpu->icon().availableSizes().front(), QSize(18, 18));  // blank

    Snapshot s = test::busySample();
    t.deliver(s);
    EXPECT_EQ(cpu->toolTip(), QStringLiteral("CPU: 42%"));
    EXPECT_EQ(cpu->icon().actualSize(QSize(1000, 18)), QSize(60, 18));
    EXPECT_EQ(t.bar.item(Metric::network)->toolTip(), QStringLiteral("Network: \u2191 1.2 MB/s \u2193 300 KB/s"));
    EXPECT_EQ(t.bar.item(Metric::network)->icon().actualSize(QSize(1000, 18)), QSize(43, 18));
}

TEST(StatusBar, RedrawsOnlyWhenThePictureChanges) {
    TrayFixture t;
    t.model.setMenuItems(itemsOn({{Metric::cpu, MenuMode::graph}}));
    t.bar.sync();
    QSystemTrayIcon* cpu = t.bar.item(Metric::cpu);
    Snapshot s;
    s.cpu.total = 0.512;
    for (int i = 0; i < 20; ++i) t.deliver(s);  // a steady graph: every bar in the same 1/40 step
    const qint64 first = cpu->icon().cacheKey();
    s.cpu.total = 0.514;  // still "51%" and the same step
    t.deliver(s);
    EXPECT_EQ(cpu->icon().cacheKey(), first);
    s.cpu.total = 0.4999;  // a bar one step lower
    t.deliver(s);
    EXPECT_NE(cpu->icon().cacheKey(), first);
    // A new setting redraws at once, even with nothing new to show.
    const qint64 before = cpu->icon().cacheKey();
    t.bar.sync();
    EXPECT_NE(cpu->icon().cacheKey(), before);
}

// The icon item shown while every metric is off is in the panel's ink as the items are: when the
// panel's shade changes, the next sample draws it again.
TEST(StatusBar, TheIconItemFollowsThePanelsShade) {
    TrayFixture t;
    t.model.setMenuItems(completeMenuItems({}));
    t.bar.sync();
    ASSERT_TRUE(t.bar.fallback());
    const auto picture = [](const QIcon& icon) { return icon.pixmap(QSize(18, 18), 1.0).toImage(); };
    for (std::optional<bool> dark : {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
        t.dark = dark;
        t.deliver(test::busySample());
        EXPECT_EQ(picture(t.bar.fallback()->icon()), picture(StatusBar::mark(dark))) << (dark ? *dark : 2);
    }
}

TEST(StatusBar, NoHostNoItemsUntilOneAppears) {
    TrayFixture t;
    t.host = false;
    QSignalSpy changes(&t.bar, &StatusBar::trayHostChanged);
    t.bar.setHostPoll(std::chrono::milliseconds(20));
    t.bar.sync();
    EXPECT_FALSE(t.bar.hasTrayHost());
    EXPECT_TRUE(t.made().empty());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_FALSE(changes[0][0].toBool());
    t.deliver(test::busySample());
    EXPECT_TRUE(t.made().empty());
    t.host = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.made().empty(); }, vt::test::patienceMs));
    EXPECT_TRUE(t.bar.hasTrayHost());
    EXPECT_EQ(changes.size(), 2);
    // Made and drawn at once: the sample is already there.
    EXPECT_EQ(t.bar.item(Metric::cpu)->toolTip(), QStringLiteral("CPU: 42%"));
}

TEST(StatusBar, ClicksTogglePopoverAndPanelVisibility) {
    TrayFixture t;
    t.model.setMenuItems(itemsOn({{Metric::cpu, MenuMode::both}, {Metric::memory, MenuMode::value}}));
    t.bar.sync();
    t.deliver(test::busySample());
    QSystemTrayIcon* cpu = t.bar.item(Metric::cpu);
    QSystemTrayIcon* memory = t.bar.item(Metric::memory);

    emit cpu->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(t.bar.popoverShown());
    EXPECT_TRUE(t.model.panelVisible());
    auto* host = dynamic_cast<MenuPanelHost*>(t.bar.popover()->content());
    ASSERT_TRUE(host);
    // The panel, 340 wide, inside the popover's 1-point edge.
    EXPECT_EQ(host->width(), 340);
    EXPECT_EQ(t.bar.popover()->width(), 340 + 2);
    EXPECT_EQ(t.bar.popover()->height(), host->panel()->sizeHint().height() + 2);  // no scrolling, nothing cut

    // A click on another item only closes it; the panel is told shortly after.
    emit memory->activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(t.bar.popoverShown());
    EXPECT_TRUE(t.model.panelVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.model.panelVisible(); }, vt::test::patienceMs));
    EXPECT_EQ(t.bar.popover()->content(), nullptr);

    // The right button opens it as the left does; a double click or the middle button does nothing.
    emit memory->activated(QSystemTrayIcon::DoubleClick);
    emit memory->activated(QSystemTrayIcon::MiddleClick);
    EXPECT_FALSE(t.bar.popoverShown());
    emit memory->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(t.bar.popoverShown());
    t.bar.closePopover();
    EXPECT_FALSE(t.bar.popoverShown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.model.panelVisible(); }, vt::test::patienceMs));
}

TEST(StatusBar, IconItemAnswersThePrimaryButtonOnly) {
    TrayFixture t;
    t.model.setMenuItems(completeMenuItems({}));
    t.bar.sync();
    ASSERT_TRUE(t.bar.fallback());
    emit t.bar.fallback()->activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(t.bar.popoverShown());
    emit t.bar.fallback()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(t.bar.popoverShown());
    t.bar.closePopover();
}

// The popover's 1-point edge outlines it in both palettes, so a light panel still reads over a light
// window; the content sits inside it at its own size.
TEST(Popover, ItsEdgeOutlinesTheContent) {
    Popover pop;
    auto* content = new QWidget;
    content->setFixedSize(100, 60);
    content->setAutoFillBackground(true);
    content->setPalette(QPalette(Qt::white));
    pop.setContent(content);
    pop.adjustSize();
    EXPECT_EQ(pop.size(), QSize(102, 62));
    const QImage img = pop.grab().toImage();
    for (QPoint at : {QPoint(0, 30), QPoint(101, 30), QPoint(50, 0), QPoint(50, 61)})
        EXPECT_EQ(img.pixelColor(at), Theme::night.edge()) << at.x() << "," << at.y();
    EXPECT_EQ(img.pixelColor(1, 30), QColor(Qt::white));
}

TEST(Popover, PlacedByItsAnchorAndKeptOnScreen) {
    const QRect screen(0, 32, 1920, 1048);  // a panel along the top
    const QSize size(340, 500);
    struct Case {
        const char* name;
        QRect anchor;
        QPoint expected;
    };
    const std::vector<Case> cases = {
        {"under an item in a top panel, just below the panel", QRect(900, 4, 60, 24), QPoint(759, 32)},
        {"at the right edge", QRect(1880, 4, 30, 24), QPoint(1580, 32)},
        {"at the left edge", QRect(2, 4, 30, 24), QPoint(0, 32)},
        {"over an item in a bottom panel", QRect(900, 1050, 60, 24), QPoint(759, 550)},
        {"at a pointer high on the screen", QRect(1000, 300, 1, 1), QPoint(830, 301)},
        {"at a pointer low on the screen", QRect(1000, 900, 1, 1), QPoint(830, 400)},
    };
    for (const Case& c : cases) EXPECT_EQ(Popover::place(c.anchor, size, screen), c.expected) << c.name;
    // Taller than the screen: from its top.
    EXPECT_EQ(Popover::place(QRect(900, 4, 60, 24), QSize(340, 2000), screen).y(), 32);
}

}  // namespace
}  // namespace vt::ui

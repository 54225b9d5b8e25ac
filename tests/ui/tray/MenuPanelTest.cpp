/*
 * Checks the tray panel at two levels: the plain values that PanelContent::of works out from a
 * snapshot, and the widgets that MenuPanel shows for a model. The content tests pass a snapshot, a
 * flag for whether there is data, live levels, alerts and a fixed time, then compare the finished
 * strings. The panel tests go through PanelFixture, where a sample travels from the sampler
 * through the model to the panel, which catches up once events are processed. Clicks run the other
 * way, from a widget to the model's page and the window hook. Fmt::bits is shared by the whole
 * process, so the test that sets it has to put it back.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QSignalSpy>
#include <QTest>

#include "TraySamples.h"
#include "fmt/Fmt.h"
#include "state/ModelFixture.h"
#include "state/Settings.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Strips.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Render.h"
#include "ui/kit/core/Text.h"
#include "ui/pages/overview/AlertCard.h"
#include "ui/tray/MenuPanel.h"
#include "ui/tray/PanelParts.h"

namespace vt::ui {
namespace {

using Row = PanelContent::Row;
// A fixed time passed in as the current one, so that alert ages come out exact to the second and
// no result depends on when the tests run.
const Date now = dateFromUnix(1'734'170'400);

// Builds one app row's input. The id is put together before the name is moved from; swapping those
// two lines would build it from a moved-from string. CPU is in percent of one core's scale as
// shown (250 reads "250%") and memory is in bytes (3ull << 30 reads "3.00 GB").
AppUsage app(std::string name, double cpu, uint64_t memory, bool system = false) {
    AppUsage a;
    a.id = system ? "system" : "/usr/share/applications/" + name + ".desktop";
    a.name = std::move(name);
    a.cpu = cpu;
    a.memory = memory;
    a.isSystem = system;
    return a;
}

// Dates an alert the given number of seconds before the fixed time; a negative number puts it in
// the future. The cast is needed because a duration held as a double does not convert implicitly
// to the clock's whole ticks.
AlertEvent alertAged(double seconds, std::string title = "Firefox is busy") {
    AlertEvent e;
    e.date = now - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    e.title = std::move(title);
    e.detail = "It kept a core busy for 5 minutes.";
    return e;
}

TEST(PanelContent, BeforeTheFirstSample) {
    // The empty snapshot is calm and all zeros only for want of figures: no mood is told, every figure
    // reads a dash, and a snapshot holding figures changes nothing of that until there is data.
    for (const Snapshot& s : {Snapshot{}, test::busySample()}) {
        // The third argument, false here, is what says there is no data yet. The headline is
        // passed in ready made and comes back unchanged.
        const PanelContent c = PanelContent::of("Reading your computer", s, false, {}, {}, now);
        EXPECT_EQ(c.headline, "Reading your computer");
        EXPECT_EQ(c.mood, std::nullopt);
        const std::vector<std::string> values{c.tiles[0].value, c.tiles[1].value, c.tiles[2].value, c.tiles[3].value};
        EXPECT_EQ(values, std::vector<std::string>(4, "\u2013"));
        for (const auto& tile : c.tiles) EXPECT_TRUE(tile.levels.empty());
        // No battery row: whether there is a battery is not known yet.
        EXPECT_EQ(c.rows, (std::vector<Row>{{"Network", "\u2013", Metric::network}, {"Heat", "\u2013", Metric::heat}}));
        EXPECT_TRUE(c.apps.empty());
        EXPECT_FALSE(c.alert);
    }
}

TEST(PanelContent, BusySample) {
    Snapshot s = test::busySample();
    s.battery.charging = true;
    s.battery.minutesLeft = 95;  // charging says so, without the minutes
    // One fan at 0.5 rpm and one at 1200: a single turning fan is enough for "fans on".
    s.sensors.fans = {Fan{0.5, 0, 6000}, Fan{1200, 0, 6000}};
    // Deliberately not sorted by CPU (250, 0.4, 12, 3, 1 after the system's row), so the expected
    // names show that the content keeps the order it is given and only skips and cuts.
    s.apps = {app("System services", 80, 2ull << 30, true), app("Firefox", 250, 3ull << 30), app("Terminal", 0.4, 50ull << 20),
              app("Editor", 12, 700ull << 20), app("Mail", 3, 300ull << 20), app("Music", 1, 200ull << 20)};
    const PanelContent c = PanelContent::of("Your computer is busy", s, true, test::busyLive(), {}, now);
    EXPECT_EQ(c.mood, Snapshot::Mood::busy);
    EXPECT_EQ(PanelContent::moodFill(*c.mood), Theme::butter());
    // The snapshot changes from here on, but c was made before that, so the later checks on c
    // still describe the busy sample with its GPU present. Critical pressure alone turns the fill
    // from butter to coral.
    s.memory.pressure = Pressure::critical;
    EXPECT_EQ(PanelContent::moodFill(*PanelContent::of("", s, true, {}, {}, now).mood), Theme::coral());
    EXPECT_EQ(c.tiles[0].value, "42%");
    EXPECT_EQ(c.tiles[1].value, "11.0 GB");
    EXPECT_EQ(c.tiles[2].value, "96%");
    EXPECT_EQ(c.tiles[3].value, "1.3 MB/s");
    // The bars come from the live levels passed in, while the figure above them comes from the
    // snapshot. Tiles stand in the order CPU, memory, GPU, disk.
    EXPECT_EQ(c.tiles[2].levels, test::busyLive()[Metric::gpu]);
    s.gpu.present = false;
    EXPECT_EQ(PanelContent::of("", s, true, {}, {}, now).tiles[2].value, "None");
    EXPECT_EQ(c.rows, (std::vector<Row>{{"Network", "\u2193 300 KB/s  \u2191 1.2 MB/s", Metric::network},
                                        {"Battery", "9% · charging", Metric::battery},
                                        {"Heat", "96° · fans on", Metric::heat}}));
    // The system's row is left out; the first four of the rest, in the sample's order.
    std::vector<std::string> names, cpu, memory;
    for (const auto& a : c.apps) {
        names.push_back(a.name);
        cpu.push_back(a.cpu);
        memory.push_back(a.memory);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Firefox", "Terminal", "Editor", "Mail"}));
    EXPECT_EQ(cpu, (std::vector<std::string>{"250%", "<1%", "12%", "3%"}));
    EXPECT_EQ(memory, (std::vector<std::string>{"3.00 GB", "50 MB", "700 MB", "300 MB"}));
}

// While the pointer is over the app rows the panel asks for them to be held: the shown apps keep their
// places, and one that quit leaves a gap ("" here) rather than letting the rows below move up; only
// places never taken go to the busiest apps not shown.
TEST(PanelContent, HeldAppRowsKeepTheirPlaces) {
    Snapshot s;
    s.apps = {app("Mail", 90, 1), app("Music", 80, 1), app("System services", 70, 1, true), app("Editor", 60, 1),
              app("Terminal", 50, 1), app("Firefox", 40, 1)};
    // Held rows are matched by id rather than by name, so this must build the same string as app()
    // does.
    auto id = [](const char* name) { return "/usr/share/applications/" + std::string(name) + ".desktop"; };
    const struct {
        const char* name;
        std::vector<std::string> held;
        std::vector<std::string> shown;
    } cases[] = {
        {"nothing held", {}, {"Mail", "Music", "Editor", "Terminal"}},
        {"four held, now the least busy", {id("Firefox"), id("Terminal"), id("Editor"), id("Music")},
         {"Firefox", "Terminal", "Editor", "Music"}},
        {"a held app that quit", {id("Firefox"), id("Gone"), id("Editor"), id("Music")},
         {"Firefox", "", "Editor", "Music"}},
        {"fewer held than shown", {id("Terminal")}, {"Terminal", "Mail", "Music", "Editor"}},
    };
    // In the case of four held, Mail stays out at 90% because no place is free. With "Gone" held,
    // its place turns blank and Mail still does not get it. With Terminal alone held, it keeps the
    // first place and Mail, Music and Editor fill the other three, passing over the system's row
    // at 70%.
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (const auto& a : PanelContent::of("", s, true, {}, {}, now, c.held).apps) {
            // A gap is marked by its flag as well as by the empty name, and the two must agree for
            // each row.
            EXPECT_EQ(a.gone, a.name.empty()) << c.name;
            names.push_back(a.name);
        }
        EXPECT_EQ(names, c.shown) << c.name;
    }
}

TEST(PanelContent, BatteryAndHeatRows) {
    // Each case starts from a default snapshot and sets only what it is about, so whatever it
    // leaves alone counts as lacking: no battery row, and "No sensors" for heat.
    struct Case {
        const char* name;
        std::function<void(Snapshot&)> set;
        std::string battery;  // "" for no row
        std::string heat;
    };
    const std::vector<Case> cases = {
        {"minutes left on battery",
         [](Snapshot& s) {
             s.battery.present = true;
             s.battery.percent = 55;
             s.battery.minutesLeft = 150;
         },
         "55% · 2 h 30 m", "No sensors"},
        {"minutes unknown", [](Snapshot& s) { s.battery.present = true, s.battery.percent = 55; }, "55%", "No sensors"},
        {"almost empty reads 0%, never <1%",
         [](Snapshot& s) {
             // A battery rounds 0.4 down to "0%", unlike an app's CPU, where the same 0.4 reads
             // "<1%".
             s.battery.present = true;
             s.battery.percent = 0.4;
         },
         "0%", "No sensors"},
        {"the battery's temperature alone",
         [](Snapshot& s) {
             s.battery.present = true;
             s.battery.percent = 80;
             // The battery's own temperature is never shown as the heat figure. It only changes
             // the wording from "No sensors" to "No CPU sensor", and the fans are still reported
             // after it.
             s.sensors.battery = 32;
             s.sensors.fans = {Fan{1200, 0, 5000}};
         },
         "80%", "No CPU sensor · fans on"},
        {"no battery, fans below 1 rpm",
         [](Snapshot& s) {
             s.sensors.cpu = 48.6;
             // A fan at 0.9 rpm counts as standing still, so the row is the rounded temperature
             // alone: 48.6 gives "49°".
             s.sensors.fans = {Fan{0.9, 0, 5000}};
         },
         "", "49°"},
    };
    for (const Case& k : cases) {
        Snapshot s;
        k.set(s);
        const PanelContent c = PanelContent::of("", s, true, {}, {}, now);
        // Stays empty when no row has the title, which is how a case expects a missing battery
        // row.
        std::string battery;
        for (const Row& r : c.rows)
            if (r.title == "Battery") battery = r.value;
        EXPECT_EQ(battery, k.battery) << k.name;
        // Heat is the last row whether or not a battery row stands before it.
        EXPECT_EQ(c.rows.back().value, k.heat) << k.name;
    }
}

TEST(PanelContent, RatesFollowTheBitsSetting) {
    Snapshot s;
    s.disk.readRate = 1'000'000;
    s.network.inRate = 125'000;
    // The text is formatted inside PanelContent::of, so the setting is needed only around that
    // call and is put back before the checks. 1,000,000 bytes/s × 8 reads "8.0 Mb/s", and 125,000
    // × 8 reads "1.0 Mb/s".
    Fmt::bits = true;
    const PanelContent c = PanelContent::of("", s, true, {}, {}, now);
    Fmt::bits = false;
    EXPECT_EQ(c.tiles[3].value, "8.0 Mb/s");
    EXPECT_EQ(c.rows[0].value, "\u2193 1.0 Mb/s  \u2191 0 b/s");
}

// The list runs from newest to oldest and only its first entry is considered: a first alert of
// 20,000 s hides one of 60 s behind it. The limit of three hours is exclusive, so 10,799 s shows
// and 10,800 s does not. A date in the future still counts as recent.
TEST(PanelContent, OnlyARecentNewestAlertShows) {
    struct Case {
        const char* name;
        std::vector<AlertEvent> alerts;
        std::optional<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"none", {}, std::nullopt},
        {"10,799 s old", {alertAged(10'799)}, "Firefox is busy"},
        {"10,800 s old", {alertAged(10'800)}, std::nullopt},
        {"dated in the future", {alertAged(-600)}, "Firefox is busy"},
        {"an older recent one behind an old newest", {alertAged(20'000, "old"), alertAged(60, "recent")}, std::nullopt},
    };
    for (const Case& k : cases) {
        const PanelContent c = PanelContent::of("", Snapshot{}, true, {}, k.alerts, now);
        EXPECT_EQ(c.alert ? std::optional<std::string>(c.alert->title) : std::nullopt, k.shown) << k.name;
    }
}

// A panel over a state on fakes, with alerts kept from an earlier run and the window hook recorded.
struct PanelFixture {
    // Declared before the panel, so it is destroyed after it: the panel holds on to the model and
    // the clock that come from here.
    vt::test::ModelFixture f;
    Model* model = nullptr;
    int windowOpened = 0;
    int quits = 0;
    std::unique_ptr<MenuPanel> panel;

    // The alerts go into the settings before the model is made, since that is where it reads them
    // back from, and the window hook is set before the model starts. Both callbacks capture this,
    // so a fixture must stay where it was constructed.
    explicit PanelFixture(std::vector<AlertEvent> alerts = {}) {
        if (!alerts.empty()) f.settings.values[std::string(settingsKey::alerts)] = encodeAlerts(alerts);
        model = &f.make();
        model->hooks.openWindow = [this] { ++windowOpened; };
        model->start();
        model->setPanelVisible(true);
        panel = std::make_unique<MenuPanel>(*model, f.clock);
        panel->quit = [this] { ++quits; };
    }
    // Hands the sampler a copy stamped with the fixture's own clock, so the caller can go on
    // changing its snapshot and deliver it again.
    void deliver(const Snapshot& s) {
        auto sample = std::make_shared<Snapshot>(s);
        sample->time = f.clock.now();
        f.sampler.deliver(sample);
        QCoreApplication::processEvents();  // the panel reads the state once per turn
    }
    // The panel need not be on screen, but it must be laid out first: the click lands at the
    // centre of the widget's size, which is only right after the resize and the render.
    void click(QWidget* w) {
        panel->resize(panel->sizeHint());
        renderWidget(panel.get(), 1);  // laid out
        QTest::mouseClick(w, Qt::LeftButton, {}, QRect(QPoint(), w->size()).center());
    }
};

TEST(MenuPanel, ShowsTheStateAndFollowsIt) {
    PanelFixture p;
    EXPECT_EQ(p.panel->title()->text(), QStringLiteral("Reading your computer"));
    // Waiting: no mood tag, and dashes where the figures will stand.
    EXPECT_FALSE(p.panel->mood()->isVisibleTo(p.panel.get()));
    for (PanelTile* tile : p.panel->tiles()) EXPECT_EQ(tile->value()->text(), QStringLiteral("\u2013"));
    EXPECT_EQ(p.panel->rows().size(), 2u);
    EXPECT_EQ(p.panel->rows()[0]->value()->text(), QStringLiteral("\u2013"));
    EXPECT_TRUE(p.panel->appRows().empty());
    EXPECT_FALSE(p.panel->alertCard());
    // The strips give 14 bars even with no levels behind them, so the tiles look the same before
    // and after the first sample.
    for (PanelTile* tile : p.panel->tiles()) EXPECT_EQ(BarStrip::barValues(tile->strip()->values(), 14).size(), 14u);

    Snapshot s = test::busySample();
    s.apps = {app("Firefox", 250, 3ull << 30), app("Terminal", 0.4, 50ull << 20)};
    p.deliver(s);
    EXPECT_EQ(p.panel->title()->text(), QStringLiteral("Your computer is busy"));
    EXPECT_TRUE(p.panel->mood()->isVisibleTo(p.panel.get()));
    EXPECT_EQ(p.panel->mood()->text(), QStringLiteral("Busy"));
    EXPECT_EQ(p.panel->tiles()[0]->value()->text(), QStringLiteral("42%"));
    // One sample gives one level, the fraction behind "42%"; the padding to 14 happens at drawing
    // and is not stored in the strip.
    EXPECT_EQ(p.panel->tiles()[0]->strip()->values(), std::vector<double>{0.42});
    // The battery row appears with the data and goes between Network and Heat, hence index 1
    // below.
    ASSERT_EQ(p.panel->rows().size(), 3u);
    EXPECT_EQ(p.panel->rows()[1]->value()->text(), QStringLiteral("9%"));
    ASSERT_EQ(p.panel->appRows().size(), 2u);
    EXPECT_EQ(p.panel->appRows()[0]->name()->text(), QStringLiteral("Firefox"));
    EXPECT_EQ(p.panel->appRows()[1]->cpu()->text(), QStringLiteral("<1%"));
}

TEST(MenuPanel, EveryPartLeadsToItsPage) {
    PanelFixture p({alertAged(60)});
    Snapshot s = test::busySample();
    s.apps = {app("Firefox", 250, 3ull << 30)};
    p.deliver(s);
    ASSERT_TRUE(p.panel->alertCard());
    ASSERT_EQ(p.panel->appRows().size(), 1u);
    struct Case {
        const char* name;
        QWidget* target;
        Page page;
    };
    // The targets are collected once and clicked in turn, so this also relies on the panel keeping
    // the same widgets while the page changes.
    const std::vector<Case> cases = {
        {"memory tile", p.panel->tiles()[1], Page::metricPage(Metric::memory)},
        {"disk tile", p.panel->tiles()[3], Page::metricPage(Metric::disk)},
        {"app row", p.panel->appRows()[0], Page::apps()},
        {"alert card", p.panel->alertCard(), Page::alerts()},
        {"open", p.panel->openButton(), Page::overview()},
        {"settings", p.panel->settingsButton(), Page::settings()},
    };
    int opened = 0;
    for (const Case& c : cases) {
        p.click(c.target);
        EXPECT_EQ(p.model->page(), c.page) << c.name;
        // Counts up with each case, so a click that opened the window twice, or not at all, fails
        // at its own name.
        EXPECT_EQ(p.windowOpened, ++opened) << c.name;
    }
    // Set by the click on the app row, and still in place after the alert, open and settings
    // clicks that followed.
    EXPECT_EQ(p.model->expandedApp(), std::optional<std::string>("/usr/share/applications/Firefox.desktop"));
    p.click(p.panel->quitButton());
    EXPECT_EQ(p.quits, 1);
    EXPECT_EQ(p.windowOpened, opened);
    EXPECT_EQ(p.panel->quitButton()->toolTip(), QStringLiteral("Quit Vantory"));
}

// A sample that re-sorts the apps while the person aims at a row leaves the rows where they are, with
// their new figures, and an app that ends leaves a gap; the click opens the app aimed at. Once the pointer
// leaves, the rows sort again and the gap closes.
TEST(MenuPanel, AppRowsHoldTheirPlacesUnderThePointer) {
    PanelFixture p;
    Snapshot s = test::busySample();
    s.apps = {app("Firefox", 250, 3ull << 30), app("Editor", 40, 1ull << 30), app("Mail", 3, 300ull << 20)};
    p.deliver(s);
    QCursor::setPos(QPoint(10000, 10000));  // a panel shown under the pointer starts hovered
    p.panel->resize(p.panel->sizeHint());
    p.panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p.panel.get(), vt::test::patienceMs));
    auto names = [&] {
        std::vector<std::string> out;
        for (const PanelAppRow* row : p.panel->appRows()) out.push_back(row->name()->text().toStdString());
        return out;
    };
    ASSERT_EQ(names(), (std::vector<std::string>{"Firefox", "Editor", "Mail"}));
    PanelAppRow* aimed = p.panel->appRows()[1];
    QTest::mouseMove(aimed, QRect(QPoint(), aimed->size()).center());
    // Waits until Qt itself reports the pointer over the row. A sample delivered earlier would
    // find nothing hovered and sort the rows freely.
    ASSERT_TRUE(QTest::qWaitFor([&] { return aimed->underMouse(); }, vt::test::patienceMs));

    // The sample now leads with Mail and puts Firefox third, so following its order would move a
    // different app under the pointer.
    s.apps = {app("Mail", 300, 4ull << 30), app("Editor", 1, 1ull << 30), app("Firefox", 0.5, 3ull << 30),
              app("Music", 90, 200ull << 20)};
    p.deliver(s);
    EXPECT_EQ(names(), (std::vector<std::string>{"Firefox", "Editor", "Mail", "Music"}));  // the newcomer below
    // Mail keeps its third place but shows its new figure: places are held, values are not.
    EXPECT_EQ(p.panel->appRows()[2]->cpu()->text(), QStringLiteral("300%"));
    QTest::mouseClick(p.panel->appRows()[1], Qt::LeftButton, {}, QRect(QPoint(), aimed->size()).center());
    EXPECT_EQ(p.model->expandedApp(), std::optional<std::string>("/usr/share/applications/Editor.desktop"));

    // The app of the row above ends: its row stays as a blank gap that takes no click, and the row aimed
    // at stays under the pointer, where a click still opens it.
    const QRect aimedAt(aimed->mapTo(p.panel.get(), QPoint()), aimed->size());
    // Firefox is missing and Terminal is new. The gap still occupies a place, so with Editor, Mail
    // and Music all four are taken and Terminal must wait, even at 200%.
    s.apps = {app("Mail", 300, 4ull << 30), app("Editor", 1, 1ull << 30), app("Music", 90, 200ull << 20),
              app("Terminal", 200, 100ull << 20)};
    p.deliver(s);
    EXPECT_EQ(names(), (std::vector<std::string>{"", "Editor", "Mail", "Music"}));
    const PanelAppRow* gap = p.panel->appRows()[0];
    EXPECT_FALSE(gap->isEnabled());
    EXPECT_FALSE(gap->name()->isVisible());
    EXPECT_EQ(gap->height(), aimed->height());
    // The very same widget, not just a row with the same text; a rebuilt row would lose the hover
    // and the press.
    ASSERT_EQ(p.panel->appRows()[1], aimed);
    EXPECT_EQ(QRect(aimed->mapTo(p.panel.get(), QPoint()), aimed->size()), aimedAt);
    // The earlier click left Editor expanded. Clearing it lets the next two clicks be told apart:
    // the gap must leave it empty, and the row must set it again.
    p.model->setExpandedApp(std::nullopt);
    // The click is given to the window at the gap's centre, translated into window coordinates, as
    // the gap itself is disabled.
    QTest::mouseClick(gap->window(), Qt::LeftButton, {}, gap->mapTo(gap->window(), QRect(QPoint(), gap->size()).center()));
    EXPECT_EQ(p.model->expandedApp(), std::nullopt);
    QTest::mouseClick(aimed, Qt::LeftButton, {}, QRect(QPoint(), aimed->size()).center());
    EXPECT_EQ(p.model->expandedApp(), std::optional<std::string>("/usr/share/applications/Editor.desktop"));

    // No new sample is delivered here: leaving the rows is enough for the panel to arrange them
    // again in the last sample's order, which also brings in Terminal.
    QTest::mouseMove(p.panel->openButton(), QRect(QPoint(), p.panel->openButton()->size()).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return names() == std::vector<std::string>{"Mail", "Editor", "Music", "Terminal"}; }, vt::test::patienceMs))
        << testing::PrintToString(names());
}

TEST(MenuPanel, WithoutTheWindowHookOnlyThePageChanges) {
    PanelFixture p;
    // The hook is removed after the panel was built, so its absence has to be noticed at the
    // moment of the click.
    p.model->hooks.openWindow = nullptr;
    p.click(p.panel->tiles()[2]);
    EXPECT_EQ(p.model->page(), Page::metricPage(Metric::gpu));
}

TEST(MenuPanel, LayoutKeepsItsWidthsAndColumns) {
    PanelFixture p;
    Snapshot s;
    s.memory.pressure = Pressure::critical;  // the longest headline
    s.apps = {app("An application with a very long name indeed, longer than the row", 5, 900ull << 20)};
    p.deliver(s);
    p.panel->resize(p.panel->sizeHint());
    renderWidget(p.panel.get(), 1);
    EXPECT_EQ(p.panel->width(), 340);
    // The headline wraps beside the mood rather than being cut.
    EXPECT_EQ(p.panel->title()->text(), QStringLiteral("Your computer is under strain"));
    // At least two lines of text, with two pixels of tolerance; a headline cut to one line would
    // fail.
    EXPECT_GE(p.panel->title()->height(), 2 * QFontMetrics(Font::ui(15, Weight::semibold)).height() - 2);
    EXPECT_LT(p.panel->title()->geometry().right(), p.panel->mood()->geometry().left());
    // Two tile columns of equal width with a one-point line between them.
    const auto& tiles = p.panel->tiles();
    EXPECT_EQ(tiles[0]->width() + 1 + tiles[1]->width(), 340);
    // The line between them leaves 339 pixels for two columns, which cannot be split evenly: 169
    // and 170 is the best there is.
    EXPECT_LE(std::abs(tiles[0]->width() - tiles[1]->width()), 1);
    EXPECT_EQ(tiles[1]->geometry().top(), tiles[0]->geometry().top());
    // QRect::bottom() is the last row inside the rectangle, so + 1 is the dividing line and + 2
    // the first row of the next tile.
    EXPECT_EQ(tiles[2]->geometry().top(), tiles[0]->geometry().bottom() + 2);
    // The long name is cut on its line; the memory keeps its 62-point column at the right.
    PanelAppRow* row = p.panel->appRows().front();
    EXPECT_EQ(row->memory()->width(), 62);
    // Maps the column's right edge rather than its left: 62 points in from the label's start must
    // fall 14 short of the panel's 340, at 326.
    EXPECT_EQ(row->memory()->mapTo(p.panel.get(), QPoint(62, 0)).x(), 340 - 14);
    EXPECT_LT(row->name()->mapTo(p.panel.get(), QPoint(row->name()->width(), 0)).x(),
              row->cpu()->mapTo(p.panel.get(), QPoint(0, 0)).x());
    // The buttons share one line; "Open Vantory" takes what the other two leave.
    EXPECT_EQ(p.panel->openButton()->geometry().top(), p.panel->settingsButton()->geometry().top());
    EXPECT_GT(p.panel->openButton()->width(), p.panel->settingsButton()->width());
}

TEST(MenuPanelHost, ThemeFollowsTheAppearance) {
    // The second argument matters only when the appearance follows the system, where a low value
    // means dark. Night stays dark at 240 and paper stays light at 20.
    EXPECT_TRUE(MenuPanelHost::darkFor(Appearance::night, 240));
    EXPECT_FALSE(MenuPanelHost::darkFor(Appearance::paper, 20));
    EXPECT_TRUE(MenuPanelHost::darkFor(Appearance::system, 40));
    EXPECT_FALSE(MenuPanelHost::darkFor(Appearance::system, 230));

    vt::test::ModelFixture f;
    Model& model = f.make();
    model.setAppearance(Appearance::paper);
    // Made after the appearance is set, so the first check covers the starting theme and the
    // second a change while the host exists. No events are processed in between, so the new theme
    // must be in place when setAppearance returns.
    MenuPanelHost host(model);
    EXPECT_FALSE(themeOf(host.panel()).dark);
    model.setAppearance(Appearance::night);
    EXPECT_TRUE(themeOf(host.panel()).dark);
}

}  // namespace
}  // namespace vt::ui

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <memory>

#include "OverviewSamples.h"
#include "UiFixtures.h"
#include "UiProbe.h"
#include "state/ModelFixture.h"
#include "state/Settings.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Chrome.h"
#include "ui/kit/ImpactCircles.h"
#include "ui/kit/Strips.h"
#include "ui/kit/Labels.h"
#include "ui/kit/core/Render.h"
#include "ui/kit/core/Text.h"
#include "ui/pages/overview/AlertCard.h"
#include "ui/pages/overview/CirclesPanel.h"
#include "ui/pages/overview/LeanLegend.h"
#include "ui/pages/overview/MetricTile.h"
#include "ui/pages/overview/OverviewPage.h"
#include "ui/pages/overview/SideColumn.h"
#include "ui/pages/overview/SideStat.h"

namespace vt::ui {
namespace {

// A state on fakes with the window open, so every sample is published, and the page over it in a
// shown window.
struct OverviewFixture {
    explicit OverviewFixture(QSize size = {1180, 780}, std::vector<AlertEvent> alerts = {}) : window(size) {
        if (!alerts.empty()) state.settings.setValue(settingsKey::alerts, encodeAlerts(alerts));
        Model& m = state.make();
        m.setWindowVisible(true);
        m.start();
        page = new OverviewPage(m, &window.root);
        page->setGeometry(QRect(QPoint(), size));
    }
    ~OverviewFixture() {
        delete page;
        state.model.reset();
    }
    Model& model() { return *state.model; }
    // One sample at the fake clock's time; the page redraws on the next turn of the event loop.
    void deliver(Snapshot s) {
        s.time = state.clock.now();
        state.sampler.deliver(std::make_shared<const Snapshot>(std::move(s)));
        QCoreApplication::processEvents();
        renderWidget(&window.root, 1);
    }

    vt::test::ModelFixture state;
    test::Window window;
    OverviewPage* page = nullptr;
};

std::vector<std::string> circleIds(OverviewPage* page) {
    std::vector<std::string> out;
    for (const auto& c : page->circlesPanel()->circles()->placed()) out.push_back(c.app.id);
    return out;
}

TEST(OverviewPage, BeforeTheFirstSample) {
    OverviewFixture f;
    renderWidget(&f.window.root, 1);
    EXPECT_EQ(f.page->header()->titleText()->text(), "Reading your computer");
    EXPECT_EQ(f.page->header()->subtitleText()->text(), "The first numbers arrive in a second or two.");
    // The empty sample is calm for want of figures: no mood tag says so, and no tile counts its zeros.
    EXPECT_FALSE(f.page->moodTag()->isVisibleTo(f.page));
    for (const MetricTile* tile : f.page->tiles()) {
        EXPECT_EQ(tile->valueText()->text(), "–");
        EXPECT_EQ(tile->detailText()->text(), "");
    }
    // Only the caption stands in the circles panel.
    const CirclesPanel* circles = f.page->circlesPanel();
    EXPECT_TRUE(circles->caption()->isVisibleTo(f.page));
    EXPECT_EQ(circles->caption()->text(), "Who's using your computer");
    EXPECT_FALSE(circles->circles()->isVisibleTo(f.page));
    EXPECT_FALSE(circles->legend()->isVisibleTo(f.page));
}

TEST(OverviewPage, MoodTagByTheSample) {
    OverviewFixture f;
    const struct {
        Snapshot sample;
        const char* text;
        QColor fill;
        const char* title;
    } cases[] = {
        {test::calmSample(), "All good", Theme::mint(), "Your computer is calm"},
        {test::busySample(), "Busy", Theme::butter(), "Your computer is busy"},
        {test::strainedSample(), "Under strain", Theme::coral(), "Your computer is under strain"},
        {test::calmSample(), "All good", Theme::mint(), "Your computer is calm"},
    };
    for (const auto& c : cases) {
        f.deliver(c.sample);
        EXPECT_TRUE(f.page->moodTag()->isVisibleTo(f.page));
        EXPECT_EQ(f.page->moodTag()->text(), c.text);
        EXPECT_EQ(f.page->moodTag()->fill(), c.fill);
        EXPECT_EQ(f.page->header()->titleText()->text(), c.title);
    }
    // The tag upper-cases what it is given when it draws it: its width is that of the capitals.
    EXPECT_EQ(f.page->moodTag()->sizeHint(), Tag::sizeFor("ALL GOOD"));
    EXPECT_EQ(f.page->shareButton()->label(), "Share");
}

TEST(OverviewPage, FiguresFromTheSample) {
    OverviewFixture f;
    f.deliver(test::busySample());
    const char* values[] = {"72%", "12.8 GB", "38%", "60.0 MB/s"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.page->tiles()[i]->metric(), OverviewPage::tileMetrics[i]);
        EXPECT_EQ(f.page->tiles()[i]->valueText()->text(), values[i]);
        // Each tile's bars follow that metric's live series.
        EXPECT_EQ(f.page->tiles()[i]->bars()->values(), f.model().live().at(OverviewPage::tileMetrics[i]));
    }
    const auto& rows = f.page->sideColumn()->statRows();
    EXPECT_EQ(rows[0]->value(), "3.6 MB/s");
    EXPECT_EQ(rows[1]->detail(), "3 h 20 m left · 7.5 W");
    EXPECT_EQ(rows[3]->detail(), "GPU 6.1 W · apps 22 W");
    // A change of units shows at once, without waiting for the next sample.
    f.model().setFahrenheit(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(rows[2]->value(), "187°F");
    f.model().setFahrenheit(false);
}

TEST(OverviewPage, CirclesOnlyAboveTheThreshold) {
    // Exactly 0.05 gets no circle, 0.051 gets one; the order is the sample's.
    const std::vector<AppUsage> apps = test::calmSample().apps;
    std::vector<std::string> ids;
    for (const AppUsage& a : OverviewPage::circleApps(apps)) ids.push_back(a.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"/usr/share/applications/firefox.desktop", "proc:code", "system",
                                              "proc:rsync", "proc:slack"}));
    OverviewFixture f;
    f.deliver(test::calmSample());
    EXPECT_EQ(circleIds(f.page).size(), 5u);
    EXPECT_TRUE(f.page->circlesPanel()->legend()->isVisibleTo(f.page));
    // Data but no app above the threshold: no circles, and the legend still stands.
    Snapshot quiet = test::calmSample();
    quiet.apps = {test::sampleApp("proc:idle", "idle helper", 0.05, Lean::cpu, 0, 1)};
    f.deliver(quiet);
    EXPECT_TRUE(circleIds(f.page).empty());
    EXPECT_TRUE(f.page->circlesPanel()->circles()->isVisibleTo(f.page));
    EXPECT_TRUE(f.page->circlesPanel()->legend()->isVisibleTo(f.page));
}

TEST(OverviewPage, SixBusyAppsAndTwoSmallOnesAllHaveTheirCircles) {
    // The page beside the sidebar in the smallest window and in the window as it first opens.
    for (QSize size : {QSize(1040 - 222, 700), QSize(1180 - 222, 780)}) {
        SCOPED_TRACE(size.width());
        OverviewFixture f(size);
        f.deliver(test::crowdedSample());
        const auto& placed = f.page->circlesPanel()->circles()->placed();
        std::vector<std::string> want;
        for (const AppUsage& a : test::crowdedSample().apps) want.push_back(a.id);
        EXPECT_EQ(circleIds(f.page), want);
        for (size_t i = 0; i < placed.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                EXPECT_GE(std::hypot(placed[i].center.x() - placed[j].center.x(), placed[i].center.y() - placed[j].center.y()),
                          placed[i].r + placed[j].r);
    }
}

// Six programs at a core each, the sixth started after the first sample, and then with a tenth of the
// others' figure: from the sample where it is as busy as they are all six have circles, in the smallest
// window and as it first opens, while their figures wander a little; and a resize shows them all as well.
TEST(OverviewPage, EverySixEqualBusiestAppHasACircle) {
    auto equalSix = [](int k, double sixth) {
        Snapshot s = test::crowdedSample();
        s.apps.resize(6);
        for (size_t i = 0; i < 6; ++i) s.apps[i].impact = 98 + (size_t(k) + i) % 3;  // wanders by a point or two
        s.apps[5].impact *= sixth;
        s.apps[5].cpu *= sixth;
        if (sixth == 0) s.apps.erase(s.apps.begin() + 5);
        std::stable_sort(s.apps.begin(), s.apps.end(), [](const AppUsage& a, const AppUsage& b) { return a.impact > b.impact; });
        return s;
    };
    auto sixShown = [](OverviewPage* page) {
        const std::vector<std::string> ids = circleIds(page);
        int n = 0;
        for (int i = 0; i < 6; ++i) n += std::count(ids.begin(), ids.end(), "proc:build" + std::to_string(i));
        return n;
    };
    for (QSize size : {QSize(1040 - 222, 700), QSize(1180 - 222, 780)}) {
        SCOPED_TRACE(size.width());
        OverviewFixture f(size);
        f.deliver(equalSix(0, 0));
        f.deliver(equalSix(0, 0.1));
        for (int k = 1; k <= 5; ++k) {
            SCOPED_TRACE(k);
            f.deliver(equalSix(k, 1));
            EXPECT_EQ(sixShown(f.page), 6);
        }
        for (QSize other : {size + QSize(60, 40), size}) {
            f.page->resize(other);
            f.deliver(equalSix(6, 1));
            EXPECT_EQ(sixShown(f.page), 6) << other.width();
        }
    }
}

TEST(OverviewPage, ColumnStays262AndTheTilesShareTheRest) {
    for (int width : {1040, 1600}) {
        SCOPED_TRACE(width);
        OverviewFixture f({width, 780});
        f.deliver(test::busySample());
        const SideColumn* side = f.page->sideColumn();
        const CirclesPanel* circles = f.page->circlesPanel();
        EXPECT_EQ(side->QWidget::width(), 262);
        // The circles panel takes the rest of the row beside the column; both reach down to the padding.
        EXPECT_EQ(circles->width(), width - 60 - 12 - 262);
        EXPECT_EQ(side->height(), circles->height());
        EXPECT_EQ(side->mapTo(f.page, QPoint(0, side->height())).y(), 780 - 26);
        EXPECT_EQ(side->mapTo(f.page, QPoint(side->QWidget::width(), 0)).x(), width - 30);
        // Four tiles of one width (to the pixel the row cannot split), filling the row 10 apart.
        int least = width, most = 0, sum = 0;
        for (const MetricTile* tile : f.page->tiles()) {
            least = std::min(least, tile->width());
            most = std::max(most, tile->width());
            sum += tile->width();
            EXPECT_EQ(tile->height(), tile->sizeHint().height());
        }
        EXPECT_LE(most - least, 1);
        EXPECT_EQ(sum + 3 * 10, width - 60);
        EXPECT_EQ(f.page->tiles()[0]->mapTo(f.page, QPoint()).x(), 30);
    }
}

TEST(OverviewPage, TapsSetThePageTheAppOrTheShareFlag) {
    OverviewFixture f;
    ASSERT_TRUE(f.window.show());
    f.deliver(test::busySample());
    Model& m = f.model();

    MetricTile* memory = f.page->tiles()[1];
    f.window.click(f.window.map(memory, memory->rect().center()));
    EXPECT_EQ(m.page(), Page::metricPage(Metric::memory));

    // A circle: the apps page, with that app's detail open.
    const auto& placed = f.page->circlesPanel()->circles()->placed();
    ASSERT_FALSE(placed.empty());
    const ImpactCircles* circles = f.page->circlesPanel()->circles();
    const auto& blender = *std::find_if(placed.begin(), placed.end(), [](const auto& c) { return c.app.name == "Blender"; });
    f.window.click(f.window.map(circles, blender.center.toPoint()));
    EXPECT_EQ(m.page(), Page::apps());
    EXPECT_EQ(m.expandedApp(), "/usr/share/applications/blender.desktop");

    // Share sets its flag and nothing else.
    f.window.click(f.window.map(f.page->shareButton(), f.page->shareButton()->rect().center()));
    EXPECT_TRUE(m.shareOpen());
    EXPECT_EQ(m.page(), Page::apps());
    EXPECT_EQ(m.expandedApp(), "/usr/share/applications/blender.desktop");

    // The side column's rows: power opens the battery page while there is a battery.
    SideStat* power = f.page->sideColumn()->statRows()[3];
    f.window.click(f.window.map(power, power->rect().center()));
    EXPECT_EQ(m.page(), Page::metricPage(Metric::battery));
}

TEST(OverviewPage, NewestAlertByTheStatesClock) {
    // Alerts kept from an earlier run, newest first; the state's fake clock starts at `start`.
    const Date start = dateFromUnix(1'734'170'400);
    auto alert = [&](double ago, const char* title) {
        AlertEvent e;
        e.date = start - std::chrono::seconds(int64_t(ago));
        e.title = title;
        return e;
    };
    OverviewFixture f({1180, 780}, {alert(21590, "Firefox is using a lot of memory"), alert(22000, "An older alert")});
    ASSERT_TRUE(f.window.show());
    f.deliver(test::busySample());
    const AlertCard* card = f.page->sideColumn()->alertCard();
    ASSERT_TRUE(card->isVisibleTo(f.page));
    EXPECT_EQ(card->alert().title, "Firefox is using a lot of memory");
    EXPECT_EQ(card->caption()->text(), "Alert · 5 h 59 min ago");
    f.window.click(f.window.map(card, {10, 10}));
    EXPECT_EQ(f.model().page(), Page::alerts());
    // Six hours after it was raised the card goes, and the older alert does not take its place.
    f.state.clock.advance(10);
    f.deliver(test::busySample());
    EXPECT_FALSE(card->isVisibleTo(f.page));
}

}  // namespace
}  // namespace vt::ui

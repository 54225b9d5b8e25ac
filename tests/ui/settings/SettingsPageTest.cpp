#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QTest>

#include "UiFixtures.h"
#include "base/BuildInfo.h"
#include "control/MCP.h"
#include "fmt/Fmt.h"
#include "state/ModelFixture.h"
#include "state/Settings.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Chrome.h"
#include "ui/kit/Labels.h"
#include "ui/kit/core/Text.h"
#include "ui/pages/settings/CommandBox.h"
#include "ui/pages/settings/MenuItemRow.h"
#include "ui/pages/settings/Retention.h"
#include "ui/pages/settings/SelectableText.h"
#include "ui/pages/settings/SettingsPage.h"
#include "updates/Updates.h"

namespace vt::ui {
namespace {

// An update engine that only starts; the test plays the engine's calls on the driver it was given.
struct StartedEngine final : UpdateEngine {
    explicit StartedEngine(UpdateDriver** driver) : driver_(driver) {}
    std::optional<QString> start(UpdateDriver& d) override {
        *driver_ = &d;
        return std::nullopt;
    }
    bool canCheckForUpdates() const override { return true; }
    void checkForUpdates() override { ++checks; }
    bool relaunchAfterStop() override { return false; }
    UpdateDriver** driver_;
    int checks = 0;
};

// The page over a model made from stored settings, in a shown window; `feed` gives the driver a feed.
struct PageFixture {
    explicit PageFixture(std::map<std::string_view, std::string> stored = {}, bool feed = false)
        : updates(Updates::Build{feed, QStringLiteral("2.3"), QStringLiteral("41"), QStringLiteral("updates.example")},
                  [this] {
                      auto e = std::make_unique<StartedEngine>(&driver);
                      engine = e.get();
                      return e;
                  }) {
        for (const auto& [key, value] : stored) f.settings.setValue(key, value);
        f.make();
        f.model->hooks.menuItemsChanged = [this] { ++trayResyncs; };
        open();
    }
    // The page as the window builds it when the settings are chosen: anew, with nothing of the last one.
    void open() {
        delete page;
        page = new SettingsPage(*f.model, updates, &window.root);
        page->resize(window.root.size());
        page->setReveal([this](const std::string& path) { revealed.push_back(path); });
        page->setOpenLink([this](const std::string& url) { opened.push_back(url); });
        page->setAfter([this](int ms, std::function<void()> task) { timers.push_back({ms, std::move(task)}); });
        page->show();
    }
    bool show() {
        if (!window.show()) return false;
        settle();
        return true;
    }
    void settle() {
        f.settle();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    void click(QAbstractButton* b) {
        ASSERT_TRUE(b->isVisibleTo(&window.root)) << b->accessibleName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        settle();
    }
    void choose(Segmented* s, int index) { click(s->segment(index)); }
    Model& model() { return *f.model; }

    vt::test::ModelFixture f;
    UpdateDriver* driver = nullptr;
    StartedEngine* engine = nullptr;
    Updates updates;
    test::Window window{QSize(1180, 780)};
    SettingsPage* page = nullptr;
    int trayResyncs = 0;
    std::vector<std::string> revealed;
    std::vector<std::string> opened;
    std::vector<std::pair<int, std::function<void()>>> timers;
};

int indexOfDays(int64_t days) {
    for (size_t i = 0; i < retention::options.size(); ++i)
        if (retention::options[i] == days) return int(i);
    return -1;
}

TEST(SettingsPage, RetentionLabelsAndWarnings) {
    const std::pair<int64_t, const char*> labels[] = {{30, "30 d"}, {90, "90 d"}, {180, "6 m"}, {365, "1 y"}, {60, "60 d"}};
    for (const auto& [days, text] : labels) EXPECT_EQ(retention::label(days), text);
    EXPECT_EQ(retention::warning(30), "History older than 30 days will be deleted.");
    EXPECT_EQ(retention::warning(180), "History older than 6 months will be deleted.");
    EXPECT_EQ(retention::warning(90), "History older than 90 days will be deleted.");
}

// The retention's confirmation, from the stored value through a run of the person's steps: a number of
// days is a click on that option, 0 is "Keep it", -1 is "Delete", -2 leaves the page and comes back.
TEST(SettingsPage, RetentionAsksBeforeAShorterOneAndAppliesALongerOneAtOnce) {
    struct Case {
        const char* name;
        int64_t stored;
        std::vector<int64_t> steps;
        std::optional<int64_t> pending;  // what waits at the end
        int64_t retention;               // the model's at the end
        int assignments;                 // retention assignments made
    };
    const Case cases[] = {
        {"shorter asks", 90, {30}, 30, 90, 0},
        {"keep it", 90, {30, 0}, std::nullopt, 90, 0},
        {"delete", 90, {30, -1}, std::nullopt, 30, 1},
        {"a pending value replaced", 365, {180, 90}, 90, 365, 0},
        {"choosing the current value clears it", 90, {30, 90}, std::nullopt, 90, 1},
        {"a longer one applies at once", 90, {365}, std::nullopt, 365, 1},
        {"a longer one drops a pending one", 180, {30, 365}, std::nullopt, 365, 1},
        {"leaving the page drops it", 90, {30, -2}, std::nullopt, 90, 0},
        {"off the options: shorter asks", 60, {30}, 30, 60, 0},
        {"off the options: longer applies", 60, {90}, std::nullopt, 90, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageFixture x({{settingsKey::retention, std::to_string(c.stored)}});
        ASSERT_TRUE(x.show());
        int assignments = 0;
        QObject::connect(&x.model(), &Model::retentionDaysChanged, [&] { ++assignments; });
        for (int64_t step : c.steps) {
            if (step > 0) x.choose(x.page->retention(), indexOfDays(step));
            if (step == 0) x.click(x.page->keepIt());
            if (step == -1) x.click(x.page->deleteOlder());
            if (step == -2) x.open(), x.settle();
        }
        EXPECT_EQ(x.page->pendingRetention(), c.pending);
        EXPECT_EQ(x.model().retentionDays(), c.retention);
        EXPECT_EQ(assignments, c.assignments);
        EXPECT_EQ(x.f.history.retentionDays(), c.retention);
        EXPECT_EQ(x.page->retentionConfirmation()->isVisibleTo(x.page), c.pending.has_value());
        if (c.pending) {
            EXPECT_EQ(x.page->retentionWarning()->text(), retention::warning(*c.pending));
        }
        // The control shows what waits, else what is stored (nothing for a value off the options).
        const int64_t shown = c.pending.value_or(c.retention);
        const int index = indexOfDays(shown);
        EXPECT_EQ(x.page->retention()->selection(), index < 0 ? std::nullopt : std::optional<int>(index));
    }
}

// A stored value that is none of a control's options selects nothing; a click on an option (even the
// one already in force) stores it again.
TEST(SettingsPage, AStoredValueOffTheOptionsSelectsNothingAndEveryClickStores) {
    PageFixture x({{settingsKey::interval, "3"}, {settingsKey::retention, "60"}});
    ASSERT_TRUE(x.show());
    EXPECT_EQ(x.page->interval()->selection(), std::nullopt);
    EXPECT_EQ(x.page->retention()->selection(), std::nullopt);
    EXPECT_EQ(x.page->appearance()->selection(), 0);  // "System"
    EXPECT_EQ(x.page->appearance()->count(), 3);

    int intervals = 0, appearances = 0;
    QObject::connect(&x.model(), &Model::intervalSecondsChanged, [&] { ++intervals; });
    QObject::connect(&x.model(), &Model::appearanceChanged, [&] { ++appearances; });
    x.choose(x.page->interval(), 2);
    EXPECT_EQ(x.model().intervalSeconds(), 5.0);
    EXPECT_EQ(x.f.settings.value(settingsKey::interval), "5");
    EXPECT_EQ(x.page->interval()->selection(), 2);
    x.choose(x.page->interval(), 2);
    EXPECT_EQ(intervals, 2);

    x.choose(x.page->appearance(), 2);
    x.choose(x.page->appearance(), 2);
    EXPECT_EQ(appearances, 2);
    EXPECT_EQ(x.model().appearance(), Appearance::paper);
    x.choose(x.page->temperature(), 1);
    x.choose(x.page->networkUnits(), 1);
    EXPECT_TRUE(x.model().fahrenheit());
    EXPECT_TRUE(x.model().bits());
    EXPECT_EQ(x.page->temperature()->selection(), 1);
}

// The rows follow the stored list (its order, the metrics it leaves out appended off); each click writes
// the whole list back once, so the tray is resynced once per click.
TEST(SettingsPage, MenuItemRowsFollowTheStoredListAndEachClickResyncsTheTrayOnce) {
    const std::vector<MenuItemConfig> stored = {{Metric::heat, true, MenuMode::graph},
                                                {Metric::cpu, false, MenuMode::both},
                                                {Metric::network, true, MenuMode::value}};
    PageFixture x({{settingsKey::menuItems, encodeMenuItems(stored)}});
    ASSERT_TRUE(x.show());
    auto rows = x.page->menuRows();
    const std::vector<MenuItemConfig>& items = x.model().menuItems();
    ASSERT_EQ(rows.size(), items.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->item(), items[i]);
        EXPECT_EQ(rows[i]->title()->text().toStdString(), std::string(title(items[i].metric)));
        EXPECT_EQ(rows[i]->modes()->isVisibleTo(x.page), items[i].on);
        EXPECT_EQ(rows[i]->toggle()->isOn(), items[i].on);
        if (i > 0) {
            EXPECT_LT(rows[i - 1]->y(), rows[i]->y());
        }
    }
    EXPECT_EQ(rows[0]->item().metric, Metric::heat);
    EXPECT_EQ(rows[2]->item().metric, Metric::network);

    // CPU on: its mode (kept while it was off) shows again.
    x.click(rows[1]->toggle());
    EXPECT_EQ(x.trayResyncs, 1);
    EXPECT_EQ(x.model().menuItems()[1], (MenuItemConfig{Metric::cpu, true, MenuMode::both}));
    EXPECT_TRUE(rows[1]->modes()->isVisibleTo(x.page));
    EXPECT_EQ(rows[1]->modes()->selection(), 2);
    // Heat shown as both; then off, which hides its modes and keeps its mode.
    x.choose(rows[0]->modes(), 2);
    EXPECT_EQ(x.trayResyncs, 2);
    x.click(rows[0]->toggle());
    EXPECT_EQ(x.trayResyncs, 3);
    EXPECT_EQ(x.model().menuItems()[0], (MenuItemConfig{Metric::heat, false, MenuMode::both}));
    EXPECT_FALSE(rows[0]->modes()->isVisibleTo(x.page));
    EXPECT_EQ(decodeMenuItems(*x.f.settings.value(settingsKey::menuItems)), x.model().menuItems());
    // The rows are the same widgets after each write.
    EXPECT_EQ(x.page->menuRows(), rows);

    // Every item off: every row stays.
    for (MenuItemRow* row : rows)
        if (row->toggle()->isOn()) x.click(row->toggle());
    EXPECT_EQ(x.page->menuRows().size(), allMetrics.size());
    for (const MenuItemConfig& item : x.model().menuItems()) EXPECT_FALSE(item.on);
}

// A stored list that names a metric twice keeps both rows, each writing back its own place.
TEST(SettingsPage, AMenuListThatRepeatsAMetricKeepsARowForEach) {
    const std::vector<MenuItemConfig> stored = {{Metric::cpu, true, MenuMode::graph}, {Metric::cpu, false, MenuMode::value}};
    PageFixture x({{settingsKey::menuItems, encodeMenuItems(stored)}});
    ASSERT_TRUE(x.show());
    auto rows = x.page->menuRows();
    ASSERT_EQ(rows.size(), x.model().menuItems().size());
    x.click(rows[1]->toggle());
    EXPECT_EQ(x.model().menuItems()[0], stored[0]);
    EXPECT_EQ(x.model().menuItems()[1], (MenuItemConfig{Metric::cpu, true, MenuMode::value}));
}

// Open at login shows what is really in place: where the autostart folder cannot be written, a flip
// toasts once and the switch falls back; where it can, the entry is written and removed.
TEST(SettingsPage, OpenAtLoginShowsTheRealStateAndToastsOnceWhenRefused) {
    for (bool writable : {false, true}) {
        SCOPED_TRACE(writable);
        PageFixture x;
        if (!writable) x.f.dir.write("config", "a file where the folder should be");
        ASSERT_TRUE(x.show());
        int toasts = 0;
        QObject::connect(&x.model(), &Model::toastChanged, [&] { ++toasts; });
        EXPECT_FALSE(x.page->openAtLogin()->isOn());
        x.click(x.page->openAtLogin());
        EXPECT_EQ(toasts, writable ? 0 : 1);
        EXPECT_EQ(x.page->openAtLogin()->isOn(), writable);
        EXPECT_EQ(x.model().openAtLogin(), writable);
        EXPECT_EQ(x.f.autostart.enabled(), writable);
        if (!writable) {
            EXPECT_EQ(x.model().toast(), "Couldn't write " + x.f.autostart.path() + ". Check that " +
                                             x.f.autostart.folder() + " is a folder you can write to, then try again.");
        }
        x.click(x.page->openAtLogin());
        EXPECT_FALSE(x.page->openAtLogin()->isOn());
        EXPECT_FALSE(x.f.autostart.enabled());
        EXPECT_EQ(toasts, writable ? 0 : 2);
    }
}

TEST(SettingsPage, TaskBarSwitchAndTheTexts) {
    PageFixture x;
    ASSERT_TRUE(x.show());
    int applied = 0;
    x.model().hooks.applyDock = [&] { ++applied; };
    EXPECT_TRUE(x.page->taskBar()->isOn());
    x.click(x.page->taskBar());
    EXPECT_FALSE(x.model().showInDock());
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(x.page->taskBar()->accessibleName(), "Show in the task bar");
    EXPECT_EQ(x.page->header()->eyebrow()->text(), "Vantory " + Updates::version());
    EXPECT_EQ(x.page->header()->titleText()->text(), "Settings");
    EXPECT_EQ(x.page->revealButton()->label(), "Show in file manager");
    EXPECT_EQ(x.page->aboutRow()->control(), x.page->websiteButton());
    EXPECT_EQ(x.page->aboutRow()->title(), "Vantory " + Updates::version());
    EXPECT_EQ(x.page->aboutRow()->note(), "Made by Quillfern. Everything Vantory records stays on this computer.");
}

// Erase asks first; Cancel closes the question, Erase empties the history and the row then reads as an
// empty history. Leaving the page with the question open erases nothing.
TEST(SettingsPage, EraseAsksFirstAndLeavingThePageErasesNothing) {
    PageFixture x;
    x.f.history.record([&] {
        Snapshot s;
        s.time = x.f.clock.now();
        return s;
    }());
    x.f.history.flushNow();
    x.model().refreshHistoryInfo();
    ASSERT_TRUE(x.show());
    x.settle();
    ASSERT_TRUE(x.model().historyStart());
    EXPECT_EQ(x.page->historyRow()->title(), "On this computer");
    EXPECT_EQ(x.page->historyRow()->note(), "Since Sat 14 Dec. Never leaves this computer.");
    EXPECT_EQ(x.page->historySize()->text().toStdString(), Fmt::bytes(x.model().historySize()));

    x.click(x.page->eraseButton());
    EXPECT_TRUE(x.page->eraseConfirmation()->isVisibleTo(x.page));
    EXPECT_FALSE(x.page->eraseButton()->isVisibleTo(x.page));
    x.click(x.page->cancelErase());
    EXPECT_FALSE(x.page->eraseConfirmation()->isVisibleTo(x.page));
    x.click(x.page->eraseButton());
    // Both confirmations may show at once.
    x.choose(x.page->retention(), 0);
    EXPECT_TRUE(x.page->retentionConfirmation()->isVisibleTo(x.page));
    EXPECT_TRUE(x.page->eraseConfirmation()->isVisibleTo(x.page));

    x.open();
    x.settle();
    EXPECT_FALSE(x.page->eraseConfirmation()->isVisibleTo(x.page));
    EXPECT_FALSE(x.page->retentionConfirmation()->isVisibleTo(x.page));
    EXPECT_TRUE(x.model().historyStart());
    EXPECT_EQ(x.model().retentionDays(), 90);

    x.click(x.page->eraseButton());
    x.click(x.page->confirmErase());
    x.settle();
    x.settle();
    EXPECT_EQ(x.model().toast(), "History erased");
    EXPECT_FALSE(x.model().historyStart());
    EXPECT_FALSE(x.page->eraseConfirmation()->isVisibleTo(x.page));
    x.settle();
    EXPECT_EQ(x.page->historySize()->text().toStdString(), Fmt::bytes(x.model().historySize()));
    EXPECT_EQ(x.page->historyRow()->note(), "Starts now. Never leaves this computer.");

    x.click(x.page->revealButton());
    EXPECT_EQ(x.revealed, std::vector<std::string>{x.f.history.path()});
    x.click(x.page->websiteButton());
    EXPECT_EQ(x.opened, std::vector<std::string>{std::string(build::website)});
}

// Agent access off shows the switch alone; on, the command with its Copy button and the line for other
// apps. Copy puts the command on the clipboard; the label turns back at the first click's reset.
TEST(SettingsPage, AgentAccessShowsTheCommandAndCopyResetsFromTheFirstClick) {
    PageFixture x;
    ASSERT_TRUE(x.show());
    EXPECT_FALSE(x.page->agentDetails()->isVisibleTo(x.page));
    x.click(x.page->agentAccess());
    EXPECT_TRUE(x.model().mcpEnabled());
    EXPECT_EQ(x.f.settings.value(settingsKey::mcp), "true");
    EXPECT_TRUE(x.page->agentDetails()->isVisibleTo(x.page));
    EXPECT_EQ(x.page->command()->command().toStdString(), MCP::claudeCommand());
    EXPECT_EQ(x.page->otherApps()->text().toStdString(),
              "Other apps: run " + MCP::binaryPath() + " with the argument --mcp.");

    QApplication::clipboard()->setText(QStringLiteral("something else"));
    x.click(x.page->copyButton());
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), MCP::claudeCommand());
    EXPECT_EQ(x.page->copyButton()->label(), "Copied");
    x.click(x.page->copyButton());
    ASSERT_EQ(x.timers.size(), 2u);
    EXPECT_EQ(x.timers[0].first, 1500);
    x.timers[0].second();  // 1.5 s after the first click
    EXPECT_EQ(x.page->copyButton()->label(), "Copy");
    x.timers[1].second();
    EXPECT_EQ(x.page->copyButton()->label(), "Copy");

    x.click(x.page->agentAccess());
    EXPECT_FALSE(x.page->agentDetails()->isVisibleTo(x.page));
}

// The updates row follows the driver: off without a feed; during a check disabled; with an update found,
// "Install" in the primary style, which goes on with the update.
TEST(SettingsPage, TheUpdatesRowFollowsTheDriver) {
    {
        PageFixture x;
        ASSERT_TRUE(x.show());
        EXPECT_EQ(x.page->updatesButton()->label(), "Check now");
        EXPECT_FALSE(x.page->updatesButton()->isEnabled());
        EXPECT_EQ(x.page->updatesRow()->control(), x.page->updatesButton());
        EXPECT_EQ(x.page->updatesRow()->title(), "Updates are off in this build");
        EXPECT_EQ(x.page->updatesRow()->note(), std::nullopt);  // it checks nothing
    }
    PageFixture x({}, true);
    ASSERT_TRUE(x.show());
    ASSERT_TRUE(x.driver);
    EXPECT_TRUE(x.page->updatesButton()->isEnabled());
    x.click(x.page->updatesButton());
    EXPECT_EQ(x.engine->checks, 1);
    x.driver->userInitiatedCheckStarted();
    x.settle();
    EXPECT_FALSE(x.page->updatesButton()->isEnabled());
    std::vector<UpdateChoice> answers;
    x.driver->updateFound({QStringLiteral("2.4"), 42}, UpdateStage::notDownloaded,
                          [&](UpdateChoice c) { answers.push_back(c); });
    x.settle();
    EXPECT_EQ(x.page->updatesButton()->label(), "Install");
    EXPECT_EQ(x.page->updatesRow()->title(), "Vantory 2.4 is ready");
    EXPECT_EQ(x.page->updatesButton()->kind(), FlatButton::Kind::primary);
    EXPECT_TRUE(x.page->updatesButton()->isEnabled());
    x.click(x.page->updatesButton());
    EXPECT_EQ(answers, std::vector<UpdateChoice>{UpdateChoice::install});
    EXPECT_EQ(x.page->updatesButton()->label(), "Check now");
}

}  // namespace
}  // namespace vt::ui

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "SensorsSamples.h"
#include "UiFixtures.h"
#include "fmt/Fmt.h"
#include "sampler/linux/AudioReader.h"
#include "state/ModelFixture.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Chrome.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Strips.h"
#include "ui/kit/core/Motion.h"
#include "ui/kit/core/Text.h"
#include "ui/pages/sensors/DevicePanels.h"
#include "ui/pages/common/EmptyNote.h"
#include "ui/pages/sensors/SensorTiles.h"
#include "ui/pages/sensors/SensorsPage.h"
#include "ui/pages/sensors/SoundBars.h"
#include "support/Services.h"

namespace vt::ui {
namespace {

using vt::test::laptop;

struct PageFixture {
    // The page asks the sound server for the output device when it opens: by default a server that is
    // not there, so the machine's own never shows up.
    explicit PageFixture(const std::string& soundServer = "unix:/nonexistent/vantory-no-sound", QSize size = {1180, 780})
        : soundServer_("PULSE_SERVER", soundServer.c_str()), window(size) {
        f.make();
        f.model->setWindowVisible(true);
        f.model->start();
        page = new SensorsPage(*f.model, &window.root);
        page->resize(window.root.size());
    }
    bool show() { return window.showSettled(6); }
    void settle() { vt::ui::test::settleLayouts(6); }
    void sample(Snapshot s) {
        s.time = f.clock.now();
        f.sampler.deliver(std::make_shared<const Snapshot>(std::move(s)));
        settle();
    }
    vt::test::ScopedEnv soundServer_;
    vt::test::ModelFixture f;
    test::Window window;
    SensorsPage* page;
};

std::vector<QString> temps(const SensorsPage& p) {
    std::vector<QString> out;
    for (const TempRow* r : p.tempRows()) out.push_back(r->valueText()->text());
    return out;
}

// The rows shown, by their places among the five.
std::vector<size_t> shownRows(const SensorsPage& p) {
    std::vector<size_t> out;
    for (size_t i = 0; i < p.tempRows().size(); ++i)
        if (p.tempRows()[i]->isVisibleTo(&p)) out.push_back(i);
    return out;
}

TEST(SensorsPage, AMachineWithoutSensorsShowsEveryEmptyState) {
    PageFixture p;
    ASSERT_TRUE(p.show());
    p.sample(Snapshot{});
    EXPECT_EQ(p.page->header()->eyebrow()->text(), "Sensors");
    EXPECT_EQ(p.page->header()->titleText()->text(), "Sensors & sound");
    EXPECT_EQ(p.page->header()->subtitleText()->text(), "This computer doesn't share its temperatures.");
    // No row waits for a temperature that will never come: one line says none is reported.
    EXPECT_EQ(shownRows(*p.page), std::vector<size_t>{});
    EXPECT_TRUE(p.page->noTemperatures()->isVisibleTo(p.page));
    EXPECT_EQ(p.page->noTemperatures()->findChild<const Text*>()->text(), "No temperatures reported.");
    EXPECT_TRUE(p.page->noFans()->isVisible());
    EXPECT_EQ(p.page->noFans()->text(),
              "No fans reported. Fanless computers cool themselves by slowing down when they get warm.");
    EXPECT_TRUE(p.page->fanTiles().empty());
    EXPECT_FALSE(p.page->batteryTile()->isVisible());
    EXPECT_TRUE(p.page->bluetooth()->emptyText()->isVisible());
    EXPECT_EQ(p.page->bluetooth()->emptyText()->text(), "No connected device reports its battery.");
    EXPECT_TRUE(p.page->sound()->emptyText()->isVisible());
    EXPECT_EQ(p.page->sound()->emptyText()->text(), "Nothing is playing or recording.");
    EXPECT_FALSE(p.page->sound()->outputText()->isVisible());
    // Nothing playing, the output device known: the empty text, then the device. Once the page's own
    // question to the sound server, asked as it came on screen, has had its answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.page->askingOutputDevice(); }, vt::test::patienceMs));
    p.page->setOutputDevice(QStringLiteral("Built-in Audio Analog Stereo"));
    p.settle();
    EXPECT_TRUE(p.page->sound()->emptyText()->isVisible());
    EXPECT_EQ(p.page->sound()->outputText()->text(), "Output: Built-in Audio Analog Stereo");

    // The battery shares its temperature and no processor does: the page says which it lacks rather
    // than that it has none, beside the battery's reading.
    Snapshot batteryOnly;
    batteryOnly.sensors.battery = 32;
    p.sample(batteryOnly);
    EXPECT_EQ(p.page->header()->subtitleText()->text(), "This computer doesn't share its CPU's temperature.");
    EXPECT_EQ(shownRows(*p.page), std::vector<size_t>{4});
    EXPECT_EQ(temps(*p.page)[4], "32°");
    EXPECT_FALSE(p.page->noTemperatures()->isVisibleTo(p.page));
}

TEST(SensorsPage, ALaptopWithEverything) {
    PageFixture p;
    ASSERT_TRUE(p.show());
    p.sample(laptop());
    EXPECT_EQ(p.page->header()->eyebrow()->text(), "Fans 1,240 rpm");
    EXPECT_EQ(p.page->header()->subtitleText()->text(), "The hottest sensor reads 90°.");
    EXPECT_EQ(temps(*p.page), (std::vector<QString>{"61°", "90°", "55°", "41°", "32°"}));
    EXPECT_EQ(p.page->tempRows()[1]->meter()->fraction(), 90.0 / 105);

    const std::vector<const FanTile*> fans = p.page->fanTiles();
    ASSERT_EQ(fans.size(), 2u);
    EXPECT_FALSE(p.page->noFans()->isVisible());
    EXPECT_EQ(fans[0]->captionLab()->text(), "Fan · left");
    EXPECT_EQ(fans[0]->speed()->text(), "1,240 rpm");
    EXPECT_EQ(fans[1]->captionLab()->text(), "Fan · right");
    EXPECT_EQ(fans[1]->speed()->text(), "Resting");
    EXPECT_TRUE(fans[0]->meter()->isVisibleTo(fans[0]));

    // A fan that reports no range shows its speed, and no place along a range.
    Snapshot noRange = laptop();
    noRange.sensors.fans = {{2900, 0, 0}, {0, 1200, 6000}};
    p.sample(noRange);
    EXPECT_EQ(fans[0]->speed()->text(), "2,900 rpm");
    EXPECT_FALSE(fans[0]->meter()->isVisibleTo(fans[0]));
    EXPECT_EQ(fans[0]->height(), fans[1]->height());
    p.sample(laptop());

    const BatteryTile& battery = *p.page->batteryTile();
    EXPECT_TRUE(battery.isVisible());
    EXPECT_EQ(battery.width(), BatteryTile::tileWidth);
    EXPECT_EQ(battery.percent()->text(), "83%");
    EXPECT_EQ(battery.stateText()->text(), "2 h 10 m left · drawing 7.4 W");
    EXPECT_EQ(battery.shown(), (BatteryTile::Values{"92%", "312", "32°"}));

    const std::vector<BluetoothRow*>& devices = p.page->bluetooth()->rows();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_FALSE(p.page->bluetooth()->emptyText()->isVisible());
    EXPECT_EQ(devices[0]->name()->text(), "Ada's Keyboard");
    EXPECT_EQ(devices[0]->level()->text(), "19%");
    EXPECT_EQ(devices[1]->meter()->fraction(), 1);

    const std::vector<SoundRow*>& sound = p.page->sound()->rows();
    ASSERT_EQ(sound.size(), 2u);
    EXPECT_EQ(sound[0]->statusText()->text(), "Playing");
    EXPECT_EQ(sound[0]->bars()->color(), Theme::sky());
    EXPECT_EQ(sound[1]->statusText()->text(), "Playing and using the microphone");
    EXPECT_EQ(sound[1]->bars()->color(), Theme::pink());

    // A process that keeps playing keeps its row (and its bars' loop).
    const SoundRow* zoom = sound[1];
    Snapshot next = laptop();
    next.audio.erase(next.audio.begin());
    next.audio.push_back({303, "Recorder", std::nullopt, false, true});
    p.sample(next);
    ASSERT_EQ(p.page->sound()->rows().size(), 2u);
    EXPECT_EQ(p.page->sound()->rows()[0], zoom);
    EXPECT_EQ(p.page->sound()->rows()[1]->statusText()->text(), "Using the microphone");
}

// From launch until the first visit the program is out of sight, when the sampler never asks the sound
// server, so nothing has learnt the output device yet: the page asks for it when it opens.
// The device panels' notes, states and the output device are words a cut would lose: on a laptop, at the
// window's smallest and usual sizes, each wraps onto the lines it needs.
TEST(SensorsPage, DeviceNotesStatesAndTheOutputWrapWhole) {
    for (QSize size : {QSize(1040, 700), QSize(1180, 780)}) {
        SCOPED_TRACE(std::to_string(size.width()));
        PageFixture p("unix:/nonexistent/vantory-no-sound", size);
        ASSERT_TRUE(p.show());
        Snapshot s = laptop();
        s.bluetooth.clear();
        p.sample(s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !p.page->askingOutputDevice(); }, vt::test::patienceMs));
        p.page->setOutputDevice(QStringLiteral("Family 17h/19h HD Audio Controller Analog Stereo (Built-in Speakers)"));
        p.settle();
        std::vector<const Text*> texts = {p.page->bluetooth()->emptyText(), p.page->sound()->outputText()};
        for (const SoundRow* row : p.page->sound()->rows()) texts.push_back(row->statusText());
        EXPECT_EQ(texts.back()->text(), "Playing and using the microphone");
        for (const Text* t : texts) {
            ASSERT_TRUE(t->isVisible()) << t->text().toStdString();
            EXPECT_FALSE(layoutText(t->text(), t->style(), t->width()).elided) << t->text().toStdString();
            EXPECT_GE(t->height(), t->heightForWidth(t->width())) << t->text().toStdString();
        }
    }
}

TEST(SensorsPage, TheFirstVisitAfterLaunchNamesTheOutputDevice) {
    vt::test::PrivateSoundServer sound;
    ASSERT_TRUE(sound.ok()) << "pulseaudio did not start";
    {
        vt::test::ScopedEnv none("PULSE_SERVER", "unix:/nonexistent/vantory-no-sound");
        AudioReader::refreshOutputDevice();
    }
    ASSERT_EQ(AudioReader::outputDevice(), std::nullopt);
    PageFixture p(sound.server());
    ASSERT_TRUE(p.show());
    p.sample(Snapshot{});
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.page->sound()->outputText()->isVisible(); }, vt::test::patienceMs));
    EXPECT_EQ(p.page->sound()->outputText()->text(), "Output: Null-Output");
}

TEST(SensorsPage, TheUnitSwitchShowsFahrenheitAndKeepsTheColoursOnCelsius) {
    PageFixture p;
    ASSERT_TRUE(p.show());
    p.sample(laptop());
    QTest::mouseClick(p.page->unitPicker()->segment(1), Qt::LeftButton);
    p.settle();
    EXPECT_TRUE(p.f.model->fahrenheit());
    EXPECT_EQ(p.page->unitPicker()->selection(), 1);
    EXPECT_EQ(p.page->tempRows()[1]->valueText()->text(), "194°F");
    EXPECT_EQ(p.page->header()->subtitleText()->text(), "The hottest sensor reads 194°F.");
    EXPECT_EQ(TempRow::color(90), Theme::coral());
    QTest::mouseClick(p.page->unitPicker()->segment(0), Qt::LeftButton);
    p.settle();
    EXPECT_FALSE(p.f.model->fahrenheit());
    EXPECT_EQ(p.page->tempRows()[1]->valueText()->text(), "90°");
}

TEST(SensorParts, RulesOfTheRowsAndTiles) {
    // Temperatures: coral from 90 °C, full from 105 °C, pink and empty when absent.
    EXPECT_EQ(TempRow::color(89.9), Theme::pink());
    EXPECT_EQ(TempRow::color(std::nullopt), Theme::pink());
    EXPECT_DOUBLE_EQ(Meter::fill(QRectF(0, 0, 100, 10), TempRow::fraction(110)).width(), 100);
    EXPECT_EQ(TempRow::fraction(std::nullopt), 0);

    // Fans.
    EXPECT_EQ(SensorsPage::eyebrow({{0.5, 0, 0}, {0, 0, 0}}), "Fans resting");
    EXPECT_EQ(SensorsPage::eyebrow({{1240, 0, 0}, {1310, 0, 0}}), "Fans 1,240 rpm · 1,310 rpm");
    EXPECT_EQ(FanTile::caption(0, 1), "Fan 1");
    EXPECT_EQ(FanTile::caption(2, 3), "Fan 3");

    // The battery's state line.
    struct Case {
        BatteryStat b;
        const char* want;
    };
    const Case cases[] = {
        {{true, 50, true, true, std::nullopt, std::nullopt, {}, {}, {}}, "Charging"},
        {{true, 50, true, true, 45, std::nullopt, {}, {}, {}}, "Charging, full in 45 min"},
        {{true, 50, false, true, 80, 5.0, {}, {}, {}}, "Plugged in"},
        {{true, 50, false, false, std::nullopt, 7.4, {}, {}, {}}, "On battery · drawing 7.4 W"},
        {{true, 50, false, false, std::nullopt, std::nullopt, {}, {}, {}}, "On battery"},
    };
    for (const Case& c : cases) EXPECT_EQ(BatteryTile::state(c.b), c.want);
    EXPECT_EQ(BatteryTile::values(BatteryStat{}), (BatteryTile::Values{"–", "–", "–"}));
    EXPECT_EQ(BatteryTile::values({true, 1, false, false, {}, {}, 99.5, 12345, {}}).cycles, "12345");

    // Bluetooth: coral below 20 %; two devices of one name get a row each.
    EXPECT_EQ(BluetoothRow::color(19), Theme::coral());
    EXPECT_EQ(BluetoothRow::color(20), Theme::aqua());
    BluetoothPanel panel;
    panel.setDevices({{"Mouse", 40}, {"Mouse", 60}});
    ASSERT_EQ(panel.rows().size(), 2u);
    EXPECT_EQ(panel.rows()[1]->level()->text(), "60%");
}

TEST(SoundBars, HeightsWithMotionOffAndOn) {
    EXPECT_EQ(SoundBars::heights(0), (std::array<double, 4>{11, 6, 13, 7}));
    EXPECT_EQ(SoundBars::heights(1), (std::array<double, 4>{6, 13, 9, 11}));
    // The page tests run with motion off: once shown, the bars stand at the second set.
    test::Window window({100, 40});
    auto* bars = new SoundBars(Theme::sky(), &window.root);
    EXPECT_EQ(bars->progress(), 0);
    ASSERT_TRUE(window.show());
    EXPECT_EQ(bars->progress(), 1);
    const std::array<QRectF, 4> r = bars->bars();
    EXPECT_EQ(r[1], QRectF(5, 1, 3, 13));
    EXPECT_EQ(r[0].bottom(), SoundBars::frameHeight);
    EXPECT_EQ(bars->sizeHint(), QSize(18, 14));

    // With motion on, the loop moves them; hiding stops it and showing again starts one.
    Motion::setEnabled(true);
    auto* moving = new SoundBars(Theme::pink(), &window.root);
    moving->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return moving->progress() > 0; }, vt::test::patienceMs));
    moving->hide();
    Motion::setEnabled(false);
}

}  // namespace
}  // namespace vt::ui

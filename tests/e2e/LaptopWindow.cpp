// vantory-e2e-laptop: the window's content over a laptop's sample (every temperature, two fans, a battery,
// two Bluetooth devices, two apps using sound, its speakers), pictured the way the program pictures itself. It takes
// VANTORY_SHOW (the page, in the program's words), VANTORY_THEME, VANTORY_SIZE and VANTORY_SHOT, writes the
// picture at the window's size and ends. The machines the harness runs on have no such sensors, so the
// sensors page of a laptop is pictured through this window instead of the program's own sampler.
//
// With VANTORY_LONG_NAMES=1 the laptop is the long-named machine of the page tests, with its kept alerts,
// its agent sessions and a sound card named as PulseAudio names one; VANTORY_SEARCH types a search into
// the apps page.
//
// With VANTORY_CROWDED=1 the machine is a crowded one without a GPU or temperature sensors: six programs
// at a core each (some named in Chinese, Japanese and Hebrew, some long) and two small apps, a battery, an alert
// whose title takes three lines, a database server of another user (opened on the apps page), and
// Claude Code's week running out on another day.
#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "AgentsSamples.h"
#include "LongNamesSample.h"
#include "SensorsSamples.h"
#include "app/ScreenshotHooks.h"
#include "state/ModelFixture.h"
#include "state/Settings.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Theme.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Motion.h"
#include "ui/kit/core/Render.h"
#include "ui/pages/apps/AppsPage.h"
#include "ui/pages/apps/SearchField.h"
#include "ui/pages/sensors/SensorsPage.h"
#include "ui/root/RootView.h"

namespace {

using namespace vt;

Snapshot crowdedMachine() {
    Snapshot s = ui::test::crowdedSample();
    const std::string names[] = {"cc1plus", "rustc · 编译依赖 crate", ui::test::longSpaced, "ビルドサーバー (ninja)",
                                 ui::test::longUnbroken, "מעבד הווידאו של המערכת"};
    for (size_t i = 0; i < 6; ++i) {
        s.apps[i].name = names[i];
        s.apps[i].id = "proc:" + names[i];
    }
    AppUsage postgres = ui::test::sampleApp("proc:postgres", "postgres", 0.04, Lean::memory, 0.3, ui::test::GiB / 3);
    postgres.pids = {4700};
    s.apps.push_back(postgres);
    for (const AppUsage& a : s.apps) {
        ProcessSample p;
        p.pid = a.pids.front();
        p.name = a.name;
        p.cpu = a.cpu;
        p.memory = a.memory;
        p.uid = a.id == "proc:postgres" ? uint32_t(::getuid()) + 1 : uint32_t(::getuid());
        s.processes.push_back(p);
    }
    s.gpu = {0, 0, "GPU", false};
    s.sensors = {};
    s.power.gpu.reset();
    return s;
}

AgentsSnapshot crowdedAgents() {
    AgentsSnapshot a = test::agents::claudeOnly();
    a.claudePlan->session = test::agents::window(55, 179, 300);
    a.claudePlan->weekly = test::agents::window(60, 4 * 24 * 60, 10080);
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vt;
    const auto variable = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    const std::string shot = variable("VANTORY_SHOT");
    if (shot.empty()) return 2;
    const ui::Theme& theme = variable("VANTORY_THEME") == "paper" ? ui::Theme::paper : ui::Theme::night;

    QApplication app(argc, argv);
    ui::Typeface::registerFonts();
    ui::Motion::setEnabled(false);

    const bool longNames = variable("VANTORY_LONG_NAMES") == "1";
    const bool crowded = variable("VANTORY_CROWDED") == "1";
    test::ModelFixture f;
    if (longNames) f.settings.setValue(settingsKey::alerts, encodeAlerts(ui::test::longNamesAlerts(f.clock.now())));
    if (crowded) {
        AlertEvent alert;
        alert.kind = AlertEvent::Kind::cpu;
        alert.date = f.clock.now() - std::chrono::minutes(3);
        alert.title = ui::test::longSpaced + " has kept a CPU core busy for 5 min";
        alert.detail = "Above 90 % of a core for the last 5 minutes.";
        alert.app = ui::test::longSpaced;
        alert.appID = "proc:" + ui::test::longSpaced;
        f.settings.setValue(settingsKey::alerts, encodeAlerts({alert}));
    }
    Model& model = f.make();
    model.start();
    model.setWindowVisible(true);
    if (longNames) model.setMcpEnabled(true);
    const ScreenshotHooks::Choice choice =
        ScreenshotHooks::choose(ScreenshotHooks::parseShow(variable("VANTORY_SHOW")).word);
    if (choice.page) model.setPage(*choice.page);
    if (choice.share) model.setShareOpen(true);

    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto* box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    auto* root = new ui::RootView(model, &window);
    box->addWidget(root);
    ui::setTheme(&window, theme);
    const auto size = ScreenshotHooks::parseSize(variable("VANTORY_SIZE")).value_or(ScreenshotHooks::Size{1180, 780});
    window.resize(size.width, size.height);
    window.show();
    Snapshot s = longNames ? ui::test::longNamesSample() : test::laptop();
    if (crowded) s = crowdedMachine();
    s.time = f.clock.now();
    f.sampler.deliver(std::make_shared<const Snapshot>(s));
    if (longNames || crowded) {
        model.refreshAgents(true);
        if (!f.agents.requests.empty())
            f.agents.requests.back().done(crowded ? crowdedAgents() : ui::test::longNamesAgents());
    }
    if (crowded && choice.page == Page::apps()) model.setExpandedApp("proc:postgres");
    // The laptop's speakers, as if the sound server had named them once the page asked it (after the
    // page's own question to this machine's sound server, which has no such speakers, was answered).
    QTimer::singleShot(250, &app, [&] {
        if (auto* sensors = dynamic_cast<ui::SensorsPage*>(root->page()))
            sensors->setOutputDevice(longNames ? QString::fromStdString(ui::test::longOutput)
                                               : QStringLiteral("Built-in Audio Analog Stereo"));
    });
    if (auto* apps = dynamic_cast<ui::AppsPage*>(root->page()))
        apps->searchField()->setText(QString::fromStdString(variable("VANTORY_SEARCH")));

    // Queued syncs and nested layouts of wrapping text settle over a few turns of the event loop.
    int status = 1;
    QTimer::singleShot(600, &app, [&] {
        status = ui::renderWidget(&window, 1, theme.bg()).save(QString::fromStdString(shot)) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}

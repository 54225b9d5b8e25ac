// vantory-e2e-laptop: the window's content over a laptop's sample (every temperature, two fans, a battery,
// two Bluetooth devices, two apps using sound, its speakers), pictured the way the program pictures itself. It takes
// VANTORY_SHOW (the page, in the program's words), VANTORY_THEME, VANTORY_SIZE and VANTORY_SHOT, writes the
// picture at the window's size and ends. The machines the harness runs on have no such sensors, so the
// sensors page of a laptop is pictured through this window instead of the program's own sampler.
//
// With VANTORY_LONG_NAMES=1 the laptop is the long-named machine of the page tests, with its kept alerts,
// its agent sessions and a sound card named as PulseAudio names one; VANTORY_SEARCH types a search into
// the apps page.
#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>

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
    test::ModelFixture f;
    if (longNames) f.settings.setValue(settingsKey::alerts, encodeAlerts(ui::test::longNamesAlerts(f.clock.now())));
    Model& model = f.make();
    model.start();
    model.setWindowVisible(true);
    if (longNames) model.setMcpEnabled(true);
    const ScreenshotHooks::Choice choice =
        ScreenshotHooks::choose(ScreenshotHooks::parseShow(variable("VANTORY_SHOW")).word);
    if (choice.page) model.setPage(*choice.page);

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
    s.time = f.clock.now();
    f.sampler.deliver(std::make_shared<const Snapshot>(s));
    if (longNames) {
        model.refreshAgents(true);
        if (!f.agents.requests.empty()) f.agents.requests.back().done(ui::test::longNamesAgents());
    }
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

// vantory-e2e-laptop: the window's content over a laptop's sample (every temperature, two fans, a battery,
// two Bluetooth devices, two apps using sound, its speakers), pictured the way the program pictures itself. It takes
// VANTORY_SHOW (the page, in the program's words), VANTORY_THEME and VANTORY_SHOT, writes the picture at
// the window's size and ends. The machines the harness runs on have no such sensors, so the sensors page
// of a laptop is pictured through this window instead of the program's own sampler.
#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>

#include "SensorsSamples.h"
#include "app/ScreenshotHooks.h"
#include "state/ModelFixture.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Theme.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Motion.h"
#include "ui/kit/core/Render.h"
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

    test::ModelFixture f;
    Model& model = f.make();
    model.start();
    model.setWindowVisible(true);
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
    window.resize(1180, 780);
    window.show();
    Snapshot s = test::laptop();
    s.time = f.clock.now();
    f.sampler.deliver(std::make_shared<const Snapshot>(s));
    // The laptop's speakers, as if the sound server had named them when the page came on screen.
    if (auto* sensors = dynamic_cast<ui::SensorsPage*>(root->page()))
        sensors->setOutputDevice(QStringLiteral("Built-in Audio Analog Stereo"));

    // Queued syncs and nested layouts of wrapping text settle over a few turns of the event loop.
    int status = 1;
    QTimer::singleShot(300, &app, [&] {
        status = ui::renderWidget(&window, 1, theme.bg()).save(QString::fromStdString(shot)) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}

// The application mode, loaded by the executable only when it starts the application (see AppLibrary.h).
// One copy runs per user: a later launch asks the running copy to show its window and ends. The running
// copy lives in the Qt event loop until it is asked to quit, by its Quit command, by the update driver
// after an install, or by a stop signal; then the shell's stop sequence runs, the single-instance socket
// goes, and, last of all, an installed update is started.
#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <type_traits>

#include "app/AppDelegate.h"
#include "app/AppLibrary.h"
#include "app/ScreenshotHooks.h"
#include "app/SingleInstance.h"
#include "app/StopSignals.h"
#include "state/LaunchMarker.h"
#include "state/LiveServices.h"
#include "state/Model.h"
#include "ui/tray/MenuBarShot.h"
#include "ui/tray/StatusBar.h"
#include "updates/Updates.h"

namespace vt {
namespace {

// The tray items and their panel, owned by the delegate (they go before the state they read). The
// panel's Quit leaves the event loop, so it ends in the same stop sequence as every other quit.
void installTray(AppDelegate& delegate, Model& model) {
    auto* bar = new ui::StatusBar(model, &delegate);
    bar->hooks.quit = [] { QCoreApplication::quit(); };
    bar->hooks.panelDark = [&delegate] { return delegate.dark(); };
    bar->hooks.prefersDark = [&delegate] { return delegate.desktopPrefersDark(); };
    delegate.tray = {
        .sync = [bar] { bar->sync(); },
        .update = [bar] { bar->update(); },
        .closePopover = [bar] { bar->closePopover(); },
        .reachable = [bar] { return bar->hasTrayHost(); },
        .menuBarShot =
            [&model](const std::string& path) {
                std::vector<std::string> problems;
                for (const QString& p : ui::writeMenuBarShot(QString::fromStdString(path), model))
                    problems.push_back(p.toStdString());
                return problems;
            },
    };
    QObject::connect(bar, &ui::StatusBar::trayHostChanged, &delegate, &AppDelegate::trayHostChanged);
}

int runApplication(int argc, char** argv) {
    // Read before any thread exists: taking the mark edits the environment.
    const bool marked = launchMarker::take();
    ScreenshotHooks hooks = ScreenshotHooks::fromEnvironment();
    const bool showAsked = hooks.show.has_value();

    SingleInstance instance;
    // A hidden launch (at login, or by an agent's call) must not bring the running copy's window up.
    const SingleInstance::Outcome claimed = instance.claim(!marked);
    // The hooks act on this launch's own window; a running copy cannot take them over.
    if (claimed != SingleInstance::Outcome::first && hooks.any()) {
        std::fputs("vantory: another copy is running, so the test hooks (VANTORY_...) did nothing; quit it "
                   "first\n",
                   stderr);
        return 1;
    }
    switch (claimed) {
        case SingleInstance::Outcome::first: break;
        case SingleInstance::Outcome::shown: return 0;
        case SingleInstance::Outcome::notShown:
            if (!marked) std::fputs("vantory: another copy is running and did not answer\n", stderr);
            return 0;
    }
    const int stopFd = StopSignals::install();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantory"));
    // Closing the window leaves the application in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    LiveServices services;
    Model model(services.forModel());
    AppDelegate delegate(services, model);
    installTray(delegate, model);

    if (stopFd >= 0) {
        auto* stops = new QSocketNotifier(stopFd, QSocketNotifier::Read, &app);
        QObject::connect(stops, &QSocketNotifier::activated, &app, [stopFd] {
            if (StopSignals::drain(stopFd)) QCoreApplication::quit();
        });
    }
    if (instance.listeningFd() >= 0) {
        auto* requests = new QSocketNotifier(instance.listeningFd(), QSocketNotifier::Read, &app);
        QObject::connect(requests, &QSocketNotifier::activated, &delegate, [&instance, &delegate] {
            if (instance.acceptRequests() > 0) delegate.showWindow();
        });
    }

    delegate.launch({.hidden = marked && !showAsked, .hooks = std::move(hooks)});
    StopSignals::started();
    int status = QApplication::exec();
    if (status == 0 && delegate.hookFailed()) status = 1;

    delegate.stop();
    instance.stopListening();
    Updates::shared().relaunchAfterStop();
    return status;
}

}  // namespace
}  // namespace vt

extern "C" __attribute__((visibility("default"))) int vantory_application_main(int argc, char** argv) {
    // The type the executable calls through, checked here where the function is defined.
    static_assert(std::is_same_v<vt::AppLibrary::Entry, decltype(&vantory_application_main)>);
    return vt::runApplication(argc, argv);
}

// page-shots [output folder]: writes overview-live-{night,paper}.png and apps-live-{night,paper}.png (the
// busiest app's row open) from this machine's sampler (a few seconds of samples, so the tiles have bars) and overview-busy-{night,paper}.png from the busy test
// sample with a recent alert, each 1180 × 780 at 2×. The state runs in a throwaway home and settings
// in memory, so nothing of the user's is read or written.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "OverviewSamples.h"
#include "alerts/AlertEngine.h"
#include "history/HistoryStore.h"
#include "sampler/Sampler.h"
#include "sampler/linux/MachineSources.h"
#include "state/AutostartEntry.h"
#include "state/MemorySettingsStore.h"
#include "state/Model.h"
#include "state/QtMainPoster.h"
#include "state/SamplerFeed.h"
#include "state/Settings.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Motion.h"
#include "ui/kit/core/Render.h"
#include "ui/pages/AppsPage.h"
#include "ui/pages/OverviewPage.h"

using namespace vt;
using namespace vt::ui;

namespace {

constexpr QSize windowSize{1180, 780};

// A feed the tool drives itself.
struct HandFeed final : SampleFeed {
    void setOnSnapshot(Handler h) override { handler = std::move(h); }
    void start(double) override {}
    void setInterval(double) override {}
    void setBackground(bool) override {}
    Handler handler;
};

struct NoAgents final : AgentsFeed {
    void refresh(std::vector<AgentSession>, double, Done) override {}
};

// The services of one state, in a folder of their own.
struct State {
    explicit State(const QString& folder, SampleFeed& feed, std::vector<AlertEvent> alerts = {})
        : history(folder.toStdString() + "/support"), autostart(folder.toStdString() + "/config", "/bin/true") {
        if (!alerts.empty()) settings.setValue(settingsKey::alerts, encodeAlerts(alerts));
        model = std::make_unique<Model>(Model::Services{.sampler = feed,
                                                        .agents = agents,
                                                        .history = history,
                                                        .alertEngine = engine,
                                                        .settings = settings,
                                                        .autostart = autostart,
                                                        .post = {},
                                                        .after = {}});
        model->setWindowVisible(true);
        model->start();
    }
    NoAgents agents;
    HistoryStore history;
    AlertEngine engine;
    MemorySettingsStore settings;
    AutostartEntry autostart;
    std::unique_ptr<Model> model;
};

template <class Page>
bool shoot(Model& model, const QDir& out, const QString& name) {
    bool ok = true;
    for (const Theme& t : {Theme::night, Theme::paper}) {
        Page page(model);
        setTheme(&page, t);
        page.resize(windowSize);
        page.show();
        // Layout requests travel up one level per turn (the open row, the list, the scroll area).
        for (int i = 0; i < 12; ++i) QCoreApplication::processEvents();
        const QString file = out.filePath(name + (t.dark ? "-night.png" : "-paper.png"));
        const bool saved = renderWidget(&page, 2, t.bg()).save(file);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
        ok = ok && saved;
    }
    return ok;
}

void runFor(int ms) {
    QTimer::singleShot(ms, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir scratch;
    if (!scratch.isValid()) return 1;
    setenv("HOME", qPrintable(scratch.path()), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "CLAUDE_CONFIG_DIR", "CODEX_HOME"}) unsetenv(name);
    QApplication app(argc, argv);
    Typeface::registerFonts();
    Motion::setEnabled(false);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    bool ok = true;

    {
        // This machine, sampled every half second for eight seconds.
        Sampler sampler(qtMainPoster(), std::make_unique<MachineSources>());
        SamplerFeed feed(sampler);
        State live(scratch.path() + "/live", feed);
        live.model->setIntervalSeconds(0.5);
        runFor(8000);
        ok = shoot<OverviewPage>(*live.model, out, "overview-live") && ok;
        // The apps page with the busiest app that has a desktop entry open (else the busiest row).
        const auto& apps = live.model->latest().apps;
        auto open = std::find_if(apps.begin(), apps.end(), [](const AppUsage& a) { return a.bundlePath.has_value(); });
        if (open == apps.end()) open = apps.begin();
        if (open != apps.end()) live.model->setExpandedApp(open->id);
        ok = shoot<AppsPage>(*live.model, out, "apps-live") && ok;
    }
    {
        // The busy sample, varied over 40 samples, with an alert raised twelve minutes ago.
        HandFeed feed;
        AlertEvent alert;
        alert.date = Clock::system().now() - std::chrono::minutes(12);
        alert.kind = AlertEvent::Kind::memoryGrowth;
        alert.title = "Firefox grew by 2.1 GB";
        alert.detail = "Its memory went from 1.9 GB to 4.0 GB in the last 10 minutes.";
        State busy(scratch.path() + "/busy", feed, {alert});
        for (int i = 0; i < 40; ++i) {
            Snapshot s = test::busySample();
            const double wave = 0.5 + 0.5 * std::sin(i / 3.0);
            s.cpu.total = 0.45 + 0.3 * wave;
            s.gpu.utilization = 0.2 + 0.25 * std::cos(i / 4.0) * std::cos(i / 4.0);
            s.disk.readRate *= wave;
            if (i == 39) s = test::busySample();
            feed.handler(std::make_shared<const Snapshot>(s));
        }
        QCoreApplication::processEvents();
        ok = shoot<OverviewPage>(*busy.model, out, "overview-busy") && ok;
    }
    return ok ? 0 : 1;
}

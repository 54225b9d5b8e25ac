// Opening a metric page over a year of history: from building the page to its chart and its busiest
// apps drawn from the history's answers, which come back through the application's own event loop. The
// history is the end-to-end fixture tool's database with a year of hourly samples behind 26 hours of
// minutes, made once per run. Also a pick of the year span on an open page. The goal: within 100 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <string>

#include "alerts/AlertEngine.h"
#include "state/AutostartEntry.h"
#include "state/MemorySettingsStore.h"
#include "state/ModelFixture.h"
#include "state/Settings.h"
#include "support/TestSupport.h"
#include "ui/pages/metric/MetricPage.h"

namespace vt::ui {
namespace {

constexpr double kEnd = 1'767'225'600;  // 2026-01-01 00:00 UTC, the last sample

// The fixture tool's database, written once.
const std::string& yearFolder() {
    static vt::test::TempDir dir;
    static const std::string support = [] {
        const std::string folder = dir / "support";
        const int rc = QProcess::execute(VT_E2E_HISTORY, {QString::fromStdString(folder),
                                                          QString::number(kEnd, 'f', 0), QStringLiteral("365")});
        if (rc != 0) std::fprintf(stderr, "the history fixture tool failed (%d)\n", rc);
        return folder;
    }();
    return support;
}

// A state over that history, its answers handed back through Qt's event loop as in the application.
struct YearState {
    FakeClock clock{dateFromUnix(kEnd + 60)};
    vt::test::FakeSampleFeed sampler;
    vt::test::FakeAgentsFeed agents;
    HistoryStore history{yearFolder(), clock};
    AlertEngine engine{clock};
    MemorySettingsStore settings;
    vt::test::TempDir config;
    AutostartEntry autostart{config / "autostart", "/bin/true"};
    std::unique_ptr<Model> model;

    YearState() {
        settings.setValue(settingsKey::retention, "365");
        model = std::make_unique<Model>(Model::Services{.sampler = sampler,
                                                        .agents = agents,
                                                        .history = history,
                                                        .alertEngine = engine,
                                                        .settings = settings,
                                                        .autostart = autostart,
                                                        .clock = &clock,
                                                        .post = {},
                                                        .after = {}});
        model->setWindowVisible(true);
        model->start();
    }
};

// Runs the event loop until the page holds both answers and has drawn them.
void awaitAnswers(const MetricPage& page) {
    while (page.points().empty() || page.top().empty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

void BM_OpenMetricPage(benchmark::State& state) {
    YearState year;
    const Metric metric = allMetrics[size_t(state.range(0))];
    state.SetLabel(std::string(toString(metric)));
    for (auto _ : state) {
        MetricPage page(*year.model, metric);
        page.resize(1180, 780);
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.show();
        awaitAnswers(page);
    }
}
BENCHMARK(BM_OpenMetricPage)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PickTheYear(benchmark::State& state) {
    YearState year;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<MetricPage>(*year.model, Metric::cpu);
        page->resize(1180, 780);
        page->setAttribute(Qt::WA_DontShowOnScreen);
        page->show();
        awaitAnswers(*page);
        state.ResumeTiming();
        page->setSpan(TimeSpan::year);
        const std::vector<HistoryPoint> day = page->points();
        while (page->points() == day) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_PickTheYear)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vt::ui

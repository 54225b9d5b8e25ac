// The apps page's refresh for one sample of three hundred apps, on the main thread: the sorted list, the
// filter, the rows kept by id and each row's new figures, one row open. Each round delivers a sample
// whose figures differ from the last, so every row has something to redraw. The goal: well under 5 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "apps/AppsSample.h"
#include "state/ModelFixture.h"
#include "ui/pages/apps/AppsPage.h"

namespace vt::ui {
namespace {

void BM_AppsPageRefresh(benchmark::State& state) {
    vt::test::ModelFixture f;
    Model& m = f.make();
    m.setWindowVisible(true);
    m.start();
    Snapshot samples[2] = {test::appsSample(), test::appsSample()};
    for (AppUsage& a : samples[1].apps) a.cpu += 1, a.memory += 4096;
    m.setExpandedApp(samples[0].apps.front().id);
    AppsPage page(m);
    page.resize(1180, 780);
    page.show();
    QCoreApplication::processEvents();
    int turn = 0;
    for (auto _ : state) {
        f.sampler.deliver(std::make_shared<const Snapshot>(samples[turn++ % 2]));
        page.syncNow();
    }
}
BENCHMARK(BM_AppsPageRefresh)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vt::ui

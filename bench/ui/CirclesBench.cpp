// The overview's circles through one move. On a quiet machine the top apps' impacts are small and close,
// so after almost every sample they change order and some radius crosses a step: the circles glide to
// their new places over 0.35 s. Each round hands the view the other of two such samples and runs the
// event loop until the move has ended; measured is the process's CPU time over it (the new texts and
// pictures, every frame drawn and flushed), with the frames drawn per move beside it. It runs on the
// platform the run gives: offscreen by default, or an X server with QT_QPA_PLATFORM=xcb and DISPLAY.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "EventWatch.h"
#include "OverviewSamples.h"
#include "ui/kit/ImpactCircles.h"
#include "ui/kit/Theme.h"
#include "ui/kit/core/Motion.h"

namespace vt::ui {
namespace {

using test::GiB;
using test::sampleApp;

// Two samples of a quiet machine a tick apart: the second and third apps swap, two radii cross a step.
std::vector<AppUsage> sample(bool second) {
    std::vector<AppUsage> apps{
        sampleApp("proc:vantory", "vantory", 24, Lean::cpu, 3.1, GiB / 11),
        sampleApp("proc:Xorg", "Xorg", second ? 15 : 18, Lean::cpu, 2.4, GiB / 5),
        sampleApp("proc:firefox", "firefox", second ? 16 : 15, Lean::memory, 1.2, GiB * 7 / 5),
        sampleApp("proc:pulseaudio", "pulseaudio", second ? 8 : 14, Lean::cpu, 0.9, GiB / 50),
        sampleApp("proc:code", "code", 7, Lean::memory, 0.4, GiB * 9 / 10),
        sampleApp("proc:dbus-daemon", "dbus-daemon", 3, Lean::cpu, 0.3, GiB / 100),
        sampleApp("proc:thunderbird", "thunderbird", 2.5, Lean::memory, 0.2, GiB * 3 / 5),
        sampleApp("proc:xfce4-panel", "xfce4-panel", 1.5, Lean::cpu, 0.1, GiB / 20)};
    std::stable_sort(apps.begin(), apps.end(), [](const AppUsage& a, const AppUsage& b) { return a.impact > b.impact; });
    return apps;
}

void BM_CirclesMove(benchmark::State& state) {
    Motion::setEnabled(true);
    QWidget window;
    auto* view = new ImpactCircles(sample(false), std::nullopt, &window);
    view->setGround(&Theme::panel);
    view->setGeometry(0, 0, 600, 364);
    window.resize(600, 364);
    window.show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    test::EventWatch frames(view);
    const std::vector<AppUsage> samples[2] = {sample(true), sample(false)};
    int turn = 0;
    for (auto _ : state) {
        view->setApps(samples[turn++ % 2]);
        while (view->moving()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }
    state.counters["frames"] = benchmark::Counter(frames.paints, benchmark::Counter::kAvgIterations);
    Motion::setEnabled(false);
}
BENCHMARK(BM_CirclesMove)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(24);

// The layout alone, for a roomy cluster and for crowded ones: six apps near the top impact and two small
// ones, which cannot all fit at their full sizes, and twelve of one impact, in the overview's frame at
// the smallest window.
std::vector<AppUsage> crowded() {
    std::vector<AppUsage> apps;
    const double impacts[] = {100, 99, 99, 98, 98, 97, 6, 3};
    for (int i = 0; i < 8; ++i)
        apps.push_back(sampleApp("proc:app" + std::to_string(i), "app" + std::to_string(i), impacts[i], Lean::cpu,
                                 impacts[i], GiB / 4));
    return apps;
}

// Twelve apps of one impact, the most the view lays out, which need the most tries to fit.
std::vector<AppUsage> twelveEqual() {
    std::vector<AppUsage> apps;
    for (int i = 0; i < 12; ++i)
        apps.push_back(sampleApp("proc:app" + std::to_string(i), "app" + std::to_string(i), 100, Lean::cpu, 100, GiB / 4));
    return apps;
}

void BM_CirclesLayout(benchmark::State& state) {
    const std::vector<AppUsage> apps = state.range(0) == 2 ? twelveEqual() : state.range(0) ? crowded() : sample(false);
    const QSizeF size(state.range(0) ? 470 : 600, state.range(0) ? 300 : 364);
    size_t shown = 0;
    for (auto _ : state) {
        const auto placed = ImpactCircles::layout(apps, size);
        shown = placed.size();
        benchmark::DoNotOptimize(placed.data());
    }
    state.counters["circles"] = double(shown);
}
BENCHMARK(BM_CirclesLayout)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// What a sample costs once the circles stand: twelve apps of one impact wandering by a tenth, more than the
// frame holds, laid out against the circles shown and the figures held so far, as the view does at every
// sample. Each round asks whether the frame holds more and keeps the circles where they are.
void BM_CirclesLayoutHeld(benchmark::State& state) {
    std::vector<std::vector<AppUsage>> samples;
    for (int k = 0; k < 16; ++k) {
        std::vector<AppUsage> apps = twelveEqual();
        for (size_t i = 0; i < apps.size(); ++i) apps[i].impact *= 1 + 0.1 * std::sin(double(k * 12 + int(i)));
        std::stable_sort(apps.begin(), apps.end(), [](const AppUsage& a, const AppUsage& b) { return a.impact > b.impact; });
        samples.push_back(std::move(apps));
    }
    const QSizeF size(600, 364);
    ImpactCircles::Standing standing;
    std::vector<ImpactCircles::Placed> shown;
    for (const auto& apps : samples) {
        standing = ImpactCircles::standing(standing, apps);
        shown = ImpactCircles::layout(apps, size, shown, standing);
    }
    size_t turn = 0;
    for (auto _ : state) {
        const auto& apps = samples[turn++ % samples.size()];
        standing = ImpactCircles::standing(standing, apps);
        shown = ImpactCircles::layout(apps, size, shown, standing);
        benchmark::DoNotOptimize(shown.data());
    }
    state.counters["circles"] = double(shown.size());
}
BENCHMARK(BM_CirclesLayoutHeld)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::ui

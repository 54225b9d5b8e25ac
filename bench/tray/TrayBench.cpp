// The tray's work after one sample when every item changed: the seven readings, their icons, and the
// pictures a tray host takes of each (the natural size at 1× and 2×). Must stay well under 1 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "ui/kit/Fonts.h"
#include "ui/tray/StatusBar.h"

namespace vt::ui {
namespace {

// Varies CPU, memory, disk reads, incoming traffic and temperature with `i`, so consecutive
// samples differ; CPU runs from 0.20 to 0.69 and repeats every 50 samples.
Snapshot busySample(int i) {
    Snapshot s;
    s.cpu.total = 0.2 + 0.01 * (i % 50);
    s.memory.total = 16ull << 30;
    // The cast makes the product 64-bit; as an int it would overflow from `i` = 2148.
    s.memory.app = (8ull << 30) + uint64_t(i) * 1'000'000;
    s.gpu.utilization = 0.3;
    s.disk.readRate = 1'234'000 + i;
    s.disk.writeRate = 48'000;
    s.network.outRate = 1'200'000;
    s.network.inRate = 300'000 + i * 1000;
    s.battery.present = s.battery.charging = s.battery.pluggedIn = true;
    s.battery.percent = 55;
    s.sensors.cpu = 60 + i % 30;
    return s;
}

void BM_DrawSevenItems(benchmark::State& state) {
    const MenuMode mode = static_cast<MenuMode>(state.range(0));
    std::vector<double> levels;
    // A sawtooth from 0 to 1 in steps of 1/8; the last 14 values, taken below, start at 0.5, climb
    // to 1, then run once more from 0 to 1.
    for (int i = 0; i < 90; ++i) levels.push_back((i % 9) / 8.0);
    int i = 0;
    qint64 pixels = 0;
    for (auto _ : state) {
        const Snapshot s = busySample(i++);
        for (Metric m : allMetrics) {
            const StatusBar::Reading r = StatusBar::reading(m, s);
            const std::span<const double> series = std::span<const double>(levels).last(14);
            const QIcon icon = StatusBar::draw(m, mode, r, series, true);
            const QSize size = StatusBar::itemSize(m, mode, r).toSize();
            pixels += icon.pixmap(size, 1.0).width() + icon.pixmap(size, 2.0).width();
        }
    }
    // Uses the summed widths, so the compiler can't drop the sum as unused.
    benchmark::DoNotOptimize(pixels);
}
// One run per mode, passed as an int and cast back inside.
BENCHMARK(BM_DrawSevenItems)->Arg(int(MenuMode::value))->Arg(int(MenuMode::graph))->Arg(int(MenuMode::both))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::ui

int main(int argc, char** argv) {
    // Must precede the QApplication, whose constructor picks the platform plugin; offscreen needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vt::ui::Typeface::registerFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

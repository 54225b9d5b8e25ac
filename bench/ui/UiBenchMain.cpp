// The pages' benchmarks run on the main thread of an offscreen application (unless the run names another
// platform) with the bundled fonts and no animation, as the page tests do.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "ui/kit/Fonts.h"
#include "ui/kit/core/Motion.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vt::ui::Typeface::registerFonts();
    vt::ui::Motion::setEnabled(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

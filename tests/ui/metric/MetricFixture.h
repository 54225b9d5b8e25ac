#pragma once
// A metric page over a state on fakes whose history holds two days written through the real history
// store on the fixture's clock: a sample every ten minutes (so the day chart's five-minute slots take
// turns being recorded and empty), the CPU at 20 % except one sample at 90 % three hours before the end,
// and four apps with steady figures.
#include <QCoreApplication>
#include <QStringList>
#include <chrono>
#include <future>
#include <memory>

#include "UiFixtures.h"
#include "history/HistoryTotals.h"
#include "state/ModelFixture.h"
#include "ui/kit/Labels.h"
#include "ui/kit/core/Render.h"
#include "ui/kit/core/Text.h"
#include "ui/pages/metric/MetricPage.h"

namespace vt::ui::test {

inline constexpr int kSpikeMinutesAgo = 180;

inline AppUsage historyApp(std::string id, std::string name, double cpu, double energy, bool system = false) {
    AppUsage a;
    a.id = std::move(id);
    a.name = std::move(name);
    a.cpu = cpu;
    a.memory = 500'000'000;
    a.energy = energy;
    a.diskWrite = 1e5;
    a.netIn = 2e4;
    a.isSystem = system;
    return a;
}

inline Snapshot historySample(Date t, bool spike) {
    Snapshot s;
    s.time = t;
    s.cpu.total = spike ? 0.9 : 0.2;
    s.memory.total = 16ull << 30;
    s.memory.app = 6ull << 30;
    s.disk.writeRate = 2e6;
    s.network.inRate = 5e5;
    s.battery.percent = 80;
    s.sensors.cpu = 50;
    s.apps = {historyApp("/usr/share/applications/browser.desktop", "Browser", 50, 2),
              historyApp("proc:editor", "Editor", 20, 1), historyApp("system", "System services", 5, 0.5, true),
              historyApp("proc:idle", "Idle", 0, 0)};
    return s;
}

// Data totals of a day and a week that tell apart every figure a tile reads from them.
inline HistoryTotals sampleTotals() {
    HistoryTotals t;
    t.diskWrittenToday = 1.5e9;
    t.netInToday = 2e9;
    t.netOutToday = 5e8;
    t.netIn7 = 9e9;
    t.netOut7 = 1e9;
    return t;
}

// Two days up to the clock's time, which the clock is left at.
inline void recordTwoDays(vt::test::ModelFixture& f) {
    const Date end = f.clock.now();
    const auto hourOf = [](Date d) { return int64_t(unixSeconds(d)) / 3600; };
    for (int minutesAgo = 48 * 60; minutesAgo >= 10; minutesAgo -= 10) {
        const Date t = end - std::chrono::minutes(minutesAgo);
        // The store rolls minutes into hours by its clock: the clock enters an hour only once everything
        // before it is folded in.
        if (hourOf(t) != hourOf(f.clock.now())) f.history.flushNow();
        f.clock.setNow(t);
        f.history.record(historySample(t, minutesAgo == kSpikeMinutesAgo));
    }
    f.clock.setNow(end);
    f.history.flushNow();
}

// The history's own answer to a series question, asked directly.
inline std::vector<HistoryPoint> seriesOf(HistoryStore& h, Metric m, TimeSpan span) {
    std::promise<std::vector<HistoryPoint>> answer;
    h.series(m, span, OnServiceQueue([&answer](std::vector<HistoryPoint> p) { answer.set_value(std::move(p)); }));
    return answer.get_future().get();
}

// The visible texts of a widget's tree (texts, numbers, captions and chips) in the order they were made.
inline QStringList visibleTexts(const QWidget* root) {
    QStringList out;
    for (const QWidget* w : root->findChildren<const QWidget*>()) {
        if (!w->isVisibleTo(root)) continue;
        if (auto* t = dynamic_cast<const Text*>(w))
            out << t->text();
        else if (auto* l = dynamic_cast<const Lab*>(w))
            out << l->text();
        else if (auto* g = dynamic_cast<const Tag*>(w))
            out << g->text();
    }
    return out;
}

struct MetricFixture {
    explicit MetricFixture(Metric metric, bool withHistory = true, QSize size = {1180, 780}) : window(size) {
        if (withHistory) recordTwoDays(state);
        Model& m = state.make();
        m.setWindowVisible(true);
        m.start();
        page = new MetricPage(m, metric, &window.root);
        page->setGeometry(QRect(QPoint(), size));
        window.show();
        settle();
    }
    ~MetricFixture() {
        delete page;
        state.model.reset();
    }
    Model& model() { return *state.model; }
    // Lets the history answer everything asked so far, hands the answers to the page and lets it redraw.
    void settle() {
        state.settle();
        QCoreApplication::processEvents();
        renderWidget(&window.root, 1);
    }
    // One sample at the fake clock's time.
    void deliver(Snapshot s) {
        s.time = state.clock.now();
        state.sampler.deliver(std::make_shared<const Snapshot>(std::move(s)));
        QCoreApplication::processEvents();
    }

    vt::test::ModelFixture state;
    Window window;
    MetricPage* page = nullptr;
};

}  // namespace vt::ui::test

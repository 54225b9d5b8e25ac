#pragma once
// The page of one metric (CPU, memory, GPU, disk, network, battery or heat): a header with the metric's
// figures in a sentence and the span picker, the tiles of its current figures, its history over the span
// with the busiest apps at the moment under the pointer, the apps that used it most over the span, and a
// panel of its own. The history is asked when the page comes on screen, when the span changes and on the
// first sample a minute after the last ask; the answers come back on the main thread, and an answer to
// an ask that a newer one replaced is dropped. The root view builds a new page for each metric, so the
// span starts at 24 hours every time.
#include <QWidget>
#include <optional>
#include <vector>

#include "base/Clock.h"
#include "history/AppHistory.h"
#include "history/HistoryPoint.h"
#include "history/HistoryStore.h"
#include "history/TimeSpan.h"
#include "records/Metric.h"
#include "ui/kit/HistoryChart.h"
#include "ui/pages/common/SyncLater.h"

namespace vt {
class Model;
struct Snapshot;
struct HistoryTotals;
}  // namespace vt

namespace vt::ui {

class ExtraContent;
class MetricBreakdown;
class MetricChartPanel;
class MetricUsersPanel;
class PageHeader;
class Segmented;

class MetricPage final : public QWidget {
public:
    using AppValue = HistoryStore::AppValue;

    MetricPage(Model& model, Metric metric, QWidget* parent = nullptr);

    static constexpr int extraWidth = 330;
    static constexpr double reloadSeconds = 60;  // a sample later than this after the last ask asks again
    static constexpr int topLimit = 6;
    static constexpr int hoverLimit = 3;

    // The header's texts for a sample (and the data totals, which the disk and network pages tell).
    static QString eyebrow(Metric metric, const Snapshot& s);
    static QString subtitle(Metric metric, const Snapshot& s, bool hasData, const HistoryTotals& totals);
    // The computer has no such reading (no temperature sensor), so its chart shows nothing.
    static bool lacks(Metric metric, const Snapshot& s, bool hasData);
    // What the chart says in place of a record of a reading this computer does not have; none when it has it.
    static std::optional<HistoryChart::Note> missingNote(Metric metric, const Snapshot& s, bool hasData);

    Metric metric() const { return metric_; }
    TimeSpan span() const { return span_; }
    // As a pick in the span picker: the history is asked again at once.
    void setSpan(TimeSpan span);
    // As the chart does when the pointer moves onto another slot or off the slots.
    void setHovered(std::optional<int> slot);
    // Asks the history for the span's points and busiest apps, and the model for fresh data totals.
    void load();
    // Pushes the state into the children now rather than on the next turn of the event loop.
    void syncNow() { sync(); }

    const std::vector<HistoryPoint>& points() const { return points_; }
    const std::vector<AppHistory>& top() const { return top_; }
    std::optional<int> hovered() const { return hovered_; }
    const std::vector<AppValue>& hoverApps() const { return hoverApps_; }
    std::optional<Date> loadedAt() const { return loadedAt_; }

    const PageHeader* header() const { return header_; }
    Segmented* spanPicker() const { return picker_; }
    MetricBreakdown* breakdown() const { return breakdown_; }
    MetricChartPanel* chartPanel() const { return chart_; }
    MetricUsersPanel* usersPanel() const { return users_; }
    ExtraContent* extra() const { return extra_; }
    // The panel around `extra()`, which a page leaves out where its content could show nothing.
    const QWidget* extraPanel() const { return extraPanel_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void sync();
    void loadHover(std::optional<int> slot);
    void reloadIfDue();

    Model& model;
    const Metric metric_;
    SyncLater later_{this, [this] { sync(); }};
    TimeSpan span_ = TimeSpan::day;
    std::vector<HistoryPoint> points_;
    std::vector<AppHistory> top_;
    std::optional<int> hovered_;
    std::vector<AppValue> hoverApps_;
    std::optional<Date> loadedAt_;  // none: the distant past
    // Each ask gets the next number; an answer is applied only while its ask is the newest of its kind.
    uint64_t loads_ = 0;
    uint64_t hovers_ = 0;

    PageHeader* header_;
    Segmented* picker_;
    MetricBreakdown* breakdown_;
    MetricChartPanel* chart_;
    MetricUsersPanel* users_;
    ExtraContent* extra_;
    QWidget* extraPanel_;
};

}  // namespace vt::ui

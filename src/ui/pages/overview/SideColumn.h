#pragma once
// The overview's narrow column beside the circles: network, battery, heat and power as rows that open
// their metric's page, then the newest alert pinned to the bottom while it is under six hours old. It
// is its own panel, exactly `width` points wide and as tall as the row it stands in.
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "alerts/AlertEvent.h"
#include "base/Clock.h"
#include "records/Snapshot.h"
#include "ui/kit/Stickers.h"
#include "ui/pages/overview/SideStat.h"

namespace vt::ui {

class AlertCard;
class SideStat;

class SideColumn final : public QWidget {
    Q_OBJECT
public:
    explicit SideColumn(QWidget* parent = nullptr);
    // Shows one snapshot and the newest of `alerts` (newest first) as of `now`; `hasData` false: the
    // empty snapshot before the first sample, whose figures nothing measured.
    void setState(const Snapshot& snapshot, const std::vector<AlertEvent>& alerts, Date now, bool hasData = true);

    static constexpr int width = 262;
    static constexpr int padding = 16;
    static constexpr double alertSeconds = 21600;  // how long the newest alert stays in the column

    // One row as the snapshot fills it: what it shows and which metric's page a tap opens.
    struct Row {
        StickerName sticker;
        QString title;
        QString value;
        QString detail;
        Metric opens;
        bool operator==(const Row&) const = default;
    };
    // Network, battery (only when the machine has one), heat and power, in that order. Before the first
    // sample each reads a dash and no detail.
    static std::vector<Row> rows(const Snapshot& s, bool hasData);
    static QString networkDetail(const NetworkStat& n);
    static QString batteryDetail(const BatteryStat& b);
    static QString heatDetail(const SensorStat& s);
    static QString powerDetail(const PowerStat& p);
    // The alert the column shows: the newest, while it is younger than six hours (a date ahead of `now`
    // counts as young); none otherwise. Older alerts never stand in for it.
    static std::optional<AlertEvent> shownAlert(const std::vector<AlertEvent>& alerts, Date now);
    // The padding above and below each of `rows` rows when the column is `shortBy` points shorter than
    // its content with the rows' padding at `from`: whole points taken evenly (one point above and one
    // below at a time, rows differing by one at most) until the content fits, down to `least`.
    static std::vector<int> rowPaddings(int shortBy, int rows, int from = int(SideStat::standardPadding),
                                        int least = int(SideStat::leastPadding));

    const std::array<SideStat*, 4>& statRows() const { return stats_; }
    const AlertCard* alertCard() const { return card_; }

signals:
    void metricChosen(vt::Metric metric);
    void alertsChosen();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    class FittingLayout;
    void fitRows(int height);

    std::array<SideStat*, 4> stats_{};        // network, battery, heat, power; unused rows are hidden
    std::array<Metric, 4> opens_{};
    AlertCard* card_ = nullptr;
};

}  // namespace vt::ui

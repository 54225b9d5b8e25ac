#pragma once
// The first page of the window: what the machine is doing right now on one screen, without scrolling.
// The headline and mood with a Share button; four tiles for CPU, memory, GPU and disk; the apps as
// impact circles beside a narrow column of network, battery, heat and power with the newest alert.
// Everything shown comes from the application state; a tap only sets the page, the app to open or the
// share card's flag there.
#include <QColor>
#include <QWidget>
#include <array>
#include <vector>

#include "records/Snapshot.h"
#include "ui/pages/common/SyncLater.h"

namespace vt {
class Model;
}

namespace vt::ui {

class CirclesPanel;
class FlatButton;
class MetricTile;
class PageHeader;
class SideColumn;
class Tag;

class OverviewPage final : public QWidget {
public:
    explicit OverviewPage(Model& model, QWidget* parent = nullptr);

    static constexpr std::array<Metric, 4> tileMetrics{Metric::cpu, Metric::memory, Metric::gpu, Metric::disk};
    // An app gets a circle only above this impact: the rest would be specks.
    static constexpr double circleThreshold = 0.05;
    // The sample's apps that get a circle, in the sample's order (highest impact first).
    static std::vector<AppUsage> circleApps(const std::vector<AppUsage>& apps);
    // The mood tag's ground: mint, butter or coral.
    static QColor moodFill(Snapshot::Mood mood);

    const PageHeader* header() const { return header_; }
    const Tag* moodTag() const { return mood_; }
    FlatButton* shareButton() const { return share_; }
    const std::array<MetricTile*, 4>& tiles() const { return tiles_; }
    CirclesPanel* circlesPanel() const { return circles_; }
    SideColumn* sideColumn() const { return side_; }

private:
    void sync();
    Model& model;
    SyncLater later_;
    PageHeader* header_;
    Tag* mood_;
    FlatButton* share_;
    std::array<MetricTile*, 4> tiles_{};
    CirclesPanel* circles_;
    SideColumn* side_;
};

}  // namespace vt::ui

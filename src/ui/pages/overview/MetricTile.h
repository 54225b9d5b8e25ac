#pragma once
// The pastel tile that sums up one metric right now: its caption, the current figure in large type, a
// detail line and the last 32 levels as bars. The overview shows four; the texts are defined for all
// seven metrics. The owner pushes the state in with setState and connects `clicked` to what a tap does.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "records/Metric.h"
#include "records/Snapshot.h"

namespace vt::ui {

class BarStrip;
class HoverArrow;
class Lab;
class Text;

// MetricTile(model:metric:). It takes all the width it is offered and keeps its natural height.
class MetricTile final : public QWidget {
    Q_OBJECT
public:
    explicit MetricTile(Metric metric, QWidget* parent = nullptr);
    Metric metric() const { return metric_; }
    // `live`: the metric's fill levels 0–1, oldest first (empty while it has none).
    void setState(const Snapshot& snapshot, bool hasData, const std::vector<double>& live);
    bool isHovered() const { return hover_; }

    // The large figure: "–" until the first sample.
    static QString value(Metric metric, const Snapshot& s, bool hasData);
    // The line under it: empty until the first sample, whose zeros and calm words the machine never said.
    static QString detail(Metric metric, const Snapshot& s, bool hasData);
    // The forms of that line, longest first: a tile too narrow for one shows the next, which keeps the
    // line's point (the memory's pressure) and drops the rest.
    static QStringList details(Metric metric, const Snapshot& s, bool hasData);
    static constexpr int barSlots = 32;
    static constexpr int barHeight = 26;
    static constexpr double arrowOpacity = 0.8;

    const Text* valueText() const { return value_; }
    const Text* detailText() const { return detail_; }
    const BarStrip* bars() const { return bars_; }
    const HoverArrow* arrow() const { return arrow_; }

signals:
    // One tap anywhere on the tile.
    void clicked();

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void setHover(bool on);
    Metric metric_;
    Text* value_;
    Text* detail_;
    BarStrip* bars_;
    HoverArrow* arrow_;
    bool hover_ = false;
    bool pressed_ = false;
};

}  // namespace vt::ui

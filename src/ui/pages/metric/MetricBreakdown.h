#pragma once
// The four pastel tiles under a metric page's header: the metric's figures right now in large type, each
// under its caption and some with a one-line note. The disk and network tiles also show the day's and
// the week's data totals. A tile of a figure the computer cannot give (it has no GPU or no battery, does
// not share that temperature, reports no power) is left out, and the others share the row. The tiles
// take no taps; the page pushes the state in with setState.
#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>

#include "history/HistoryTotals.h"
#include "records/Metric.h"
#include "records/Snapshot.h"

namespace vt::ui {

class Lab;
class Text;

class MetricBreakdown final : public QWidget {
public:
    struct TileData {
        QString label;
        QString value;
        std::optional<QString> note;
        QColor color;
        bool operator==(const TileData&) const = default;
    };
    using Tiles = std::vector<TileData>;  // at most four

    explicit MetricBreakdown(Metric metric, QWidget* parent = nullptr);
    void setState(const Snapshot& snapshot, const HistoryTotals& totals, bool hasData);

    // The metric's tiles for a sample and the data totals. `hasData` false: `s` is the empty snapshot
    // before the first sample, every tile stands, and every figure read from it is a dash over an empty
    // note.
    static Tiles tiles(Metric metric, const Snapshot& s, const HistoryTotals& totals, bool hasData);

    // The figures and notes of the four tiles, left to right, those of tiles left out hidden (a hidden note
    // is a tile without one).
    const std::array<Text*, 4>& values() const { return values_; }
    const std::array<Text*, 4>& notes() const { return notes_; }
    const Tiles& shown() const { return shown_; }
    const std::array<QWidget*, 4>& tileWidgets() const { return tiles_; }

private:
    Metric metric_;
    std::array<QWidget*, 4> tiles_{};
    std::array<Lab*, 4> labels_{};
    std::array<Text*, 4> values_{};
    std::array<Text*, 4> notes_{};
    Tiles shown_;
};

}  // namespace vt::ui

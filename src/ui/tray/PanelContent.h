#pragma once
// What the tray's panel says, worked out from the published state as plain values: the headline and
// mood, the four tiles, the reading rows, the busiest apps and the recent alert. The panel's widgets
// only show these, so every text and rule can be checked without drawing.
#include <QColor>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "alerts/AlertEvent.h"
#include "base/Clock.h"
#include "records/Snapshot.h"

namespace vt::ui {

struct PanelContent {
    struct Tile {
        Metric metric;
        std::string value;
        std::vector<double> levels;  // the metric's live levels, oldest first
        bool operator==(const Tile&) const = default;
    };
    struct Row {
        std::string title;
        std::string value;
        Metric metric;
        bool operator==(const Row&) const = default;
    };
    struct App {
        std::string id;
        std::string name;
        std::optional<std::string> bundlePath;
        std::string cpu;
        std::string memory;
        bool gone = false;  // the app ended while the pointer rested on the rows: a gap in its place
        bool operator==(const App&) const = default;
    };

    std::string headline;
    // None before the first sample: the empty snapshot is calm only for want of figures.
    std::optional<Snapshot::Mood> mood;
    std::array<Tile, 4> tiles;  // cpu, memory, gpu, disk; "–" before the first sample
    std::vector<Row> rows;      // network, battery (when there is one), heat
    std::vector<App> apps;      // at most four, the system's own row left out
    std::optional<AlertEvent> alert;

    // An alert this many seconds old or older no longer shows in the panel.
    static constexpr double alertSeconds = 10'800;
    static constexpr size_t mostApps = 4;

    // `hasData` false: `s` is the empty snapshot before the first sample, whose zeros nothing measured.
    // `held`: the ids of the app rows shown while the pointer is over them, which keep their places, an
    // app that ended leaving a gap (see apps::heldRows); empty, the busiest four in order.
    static PanelContent of(const std::string& headline, const Snapshot& s, bool hasData,
                           const std::map<Metric, std::vector<double>>& live, const std::vector<AlertEvent>& alerts,
                           Date now, const std::vector<std::string>& held = {});
    // The mood tag's fill: mint when calm, butter when busy, coral under strain.
    static QColor moodFill(Snapshot::Mood mood);
};

}  // namespace vt::ui

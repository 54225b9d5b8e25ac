#pragma once
// The picture of the day that the share modal previews, copies and saves: a 1200 × 630 card with the
// day's CPU average, memory peak, data moved and disk written, the CPU through the day and the busiest
// apps, under the product name and the date. It is drawn from its fields alone, by one painting
// function, so the half-size preview and the exported PNG are the same drawing at two scales and
// cannot drift apart.
#include <QImage>
#include <QRectF>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "history/AppHistory.h"
#include "history/HistoryPoint.h"
#include "history/HistoryTotals.h"
#include "records/Snapshot.h"
#include "ui/kit/core/TextPainter.h"
#include "ui/pages/share/CardStyle.h"

class QPainter;

namespace vt::ui {

// ShareCardView(style:snapshot:cpuAvg:memPeak:top:totals:cpuDay:), with the date and the GPU's name
// that it shows carried in as well.
struct ShareCardView {
    CardStyle style = CardStyle::night;
    // Only the live CPU load and memory in use are read, while the day's figures are absent; none
    // reads as an empty sample.
    std::shared_ptr<const Snapshot> snapshot;
    std::optional<double> cpuAvg;   // the day's mean CPU, percent of all cores (0–100)
    std::optional<double> memPeak;  // the day's memory peak, bytes
    std::vector<AppHistory> top;    // busiest by CPU first, already without the system services group
    HistoryTotals totals;           // today's bytes moved and written
    std::vector<std::optional<HistoryPoint>> cpuDay;  // the day's 5-minute CPU slots, oldest first
    Date date;                      // the day it shows
    std::string gpuName;            // as the GPU reader names it, " GPU" included
    bool gpuPresent = true;         // false on a computer without a GPU, which the card says

    static constexpr int width = 1200;
    static constexpr int height = 630;
    static constexpr int inset = 56;

    // What the card writes, worked out from the fields.
    struct Texts {
        QString date;                      // upper-cased
        std::array<QString, 4> labels;     // the tiles' captions, as given (drawn upper-cased)
        std::array<QString, 4> values;     // the tiles' figures
        std::vector<QString> apps;         // "1. Name", at most three
        QString gpu;
    };
    static Texts texts(const ShareCardView& card);
    // The GPU's name without " GPU" (a name that is only "GPU" stays).
    static QString gpuLabel(const std::string& name);
    // The bars' levels: a slot's value / 100, 0 for an empty slot.
    static std::vector<double> stripValues(const std::vector<std::optional<HistoryPoint>>& cpuDay);

    // Where everything goes, in card points.
    struct Tile {
        QRectF box;      // ground and border
        QRectF square;   // the caption's mark
        QRectF caption;
        QRectF value;
    };
    struct Layout {
        QRectF mark, name, date;
        QRectF title;
        std::array<Tile, 4> tiles;
        QRectF stripCaption, bars, baseline;
        QRectF busiest;
        std::vector<QRectF> apps;
        QRectF gpu;
    };
    static Layout layout(const Texts& texts);
    // How a row too narrow for every app name shares out `budget`: names narrower than an even share
    // keep their width, the rest are cut to a common width.
    static std::vector<double> shareWidths(const std::vector<double>& wanted, double budget);

    static TextStyle valueStyle();  // a tile's figure: shrinks to half before it is cut
    static TextStyle appStyle();    // one app of the busiest row

    // Paints the card at card points into `p` (scale the painter for the preview).
    static void paint(QPainter& p, const ShareCardView& card);
    // The card at one pixel per point: opaque for Night and Paper, with alpha for Transparent.
    static QImage image(const ShareCardView& card);
};

}  // namespace vt::ui

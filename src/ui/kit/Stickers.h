#pragma once
// The program's own icons: flat pastel shapes with a dark outline, each a short list of layers drawn
// into a 48 × 48 box and scaled to the size asked for.
#include <QColor>
#include <QPainterPath>
#include <QWidget>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "records/Metric.h"
#include "ui/kit/Theme.h"

namespace vt::ui {

// The 31 stickers, in declaration order; the seven metric stickers sit where `metric(Metric)` was.
enum class StickerName {
    overview, apps, dev, settings, alerts, sensors, share, history, search,
    cpu, memory, gpu, disk, network, battery, heat,
    server, docker, agent, fan, bluetooth, sound, power, appearance, menuBar, mcp, updates, about, login,
    quit, recording,
};
inline constexpr int stickerCount = 31;
std::array<StickerName, stickerCount> allStickers();
StickerName stickerFor(Metric m);
std::optional<Metric> metricOf(StickerName s);
std::string_view toString(StickerName s);  // "overview", "metric.cpu", …

// One layer as data: a shape in box units, an optional fill and outline.
struct LayerData {
    enum Kind { ellipse, roundedRect, path };
    enum Fill { none, white, onPastel, mint, lavender, sky, peach, pink, butter, aqua, coral };
    Kind kind;
    double x = 0, y = 0, w = 0, h = 0, r = 0;
    const char* d = nullptr;  // path data
    Fill fill = none;
    double stroke = 2.6;  // below 0: no outline
    bool loose = false;   // outline in the theme's ink rather than onPastel
};
std::span<const LayerData> layerData(StickerName s);

// One layer ready to draw, built afresh on every read.
struct StickerLayer {
    QPainterPath path;
    std::optional<QColor> fill;
    std::optional<double> stroke;
    bool loose = false;
};
std::vector<StickerLayer> layers(StickerName s);

// Draws the sticker into a `box.width()`-sized square centred in `box`.
void paintSticker(QPainter& p, StickerName s, const QRectF& box, const Theme& t);

// Sticker(name:size:): a fixed size × size widget, hidden from accessibility (decoration only).
class Sticker final : public QWidget {
public:
    explicit Sticker(StickerName name, double size = 20, QWidget* parent = nullptr);
    void setName(StickerName name);
    StickerName name() const { return name_; }
    double size() const { return size_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    StickerName name_;
    double size_;
};

}  // namespace vt::ui

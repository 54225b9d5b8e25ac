// Every tray item in every look on one sheet, for a person to review the drawing at a glance.
#include <QImage>
#include <QPainter>

#include "ui/tray/StatusBar.h"

namespace vt::ui {

namespace {
constexpr int cellWidth = 120, cellHeight = 28;
constexpr int columns = 6;  // the three modes on a dark ground, then on a light one
constexpr double scale = 2;
}  // namespace

QImage StatusBar::itemGrid(const Snapshot& sample, const std::map<Metric, std::vector<double>>& live) {
    const int rows = int(allMetrics.size());
    QImage img(int(cellWidth * columns * scale), int(cellHeight * rows * scale), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int r = 0; r < rows; ++r) {
        const Metric metric = allMetrics[size_t(r)];
        const Reading reading = StatusBar::reading(metric, sample);
        const auto found = live.find(metric);
        const std::span<const double> levels =
            found == live.end() ? std::span<const double>() : std::span<const double>(found->second);
        for (int c = 0; c < columns; ++c) {
            const bool dark = c < 3;
            const MenuMode mode = allMenuModes[size_t(c % 3)];
            const QRectF cell(cellWidth * c, cellHeight * r, cellWidth, cellHeight);
            p.fillRect(cell, QColor::fromRgbF(dark ? 0.12f : 0.93f, dark ? 0.12f : 0.93f, dark ? 0.12f : 0.93f));
            p.save();
            p.translate(cell.x() + 6, cell.y() + 5);
            p.setClipRect(QRectF(QPointF(), itemSize(metric, mode, reading)));  // drawn as the tray shows it
            paint(p, metric, mode, reading, levels, dark);
            p.restore();
        }
    }
    p.end();
    return img;
}

}  // namespace vt::ui

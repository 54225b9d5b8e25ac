#include "ui/kit/core/ImageBands.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vt::ui {

namespace {
// Qt splits a fill of (count + 32) / 64 > 1 pieces, that is from 96 spans; a scaled image gives one span
// per device row.
constexpr int bandRows = 64;
}  // namespace

void drawImageInBands(QPainter& p, const QRectF& target, const QImage& image) {
    const QTransform device = p.deviceTransform();
    const QRectF onDevice = device.mapRect(target);
    // Bands are whole device rows only where the painter shifts and scales; a short image is never split.
    if (device.type() > QTransform::TxScale || !(onDevice.height() > bandRows) || !device.isInvertible()) {
        p.drawImage(target, image);
        return;
    }
    const QTransform back = device.inverted();
    const int top = int(std::floor(onDevice.top())), bottom = int(std::ceil(onDevice.bottom()));
    const double left = std::floor(onDevice.left()) - 1, width = std::ceil(onDevice.width()) + 3;
    for (int y = top; y < bottom; y += bandRows) {
        p.save();
        p.setClipRect(back.mapRect(QRectF(left, y, width, std::min(bandRows, bottom - y))), Qt::IntersectClip);
        p.drawImage(target, image);
        p.restore();
    }
}

}  // namespace vt::ui

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/kit/core/ImageBands.h"
#include "ui/kit/core/Render.h"

namespace vt::ui {
namespace {

// A picture with soft edges and text, so a row blended twice or left out shows.
QImage sprite() {
    QImage image(241, 241, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(200, 150, 100));
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.drawEllipse(QPointF(120.3, 120.6), 118, 118);
    p.drawText(QRectF(20, 90, 200, 60), Qt::AlignCenter, QStringLiteral("Typography g"));
    return image;
}

// Drawn in bands, a scaled image comes out as one drawImage draws it: at any device-pixel ratio, scale,
// fractional place and opacity, and where the painter already clips.
TEST(ImageBands, BandsDrawTheSamePixelsAsOneDraw) {
    const QImage image = sprite();
    const struct {
        double dpr;
        QRectF target;
        double opacity;
        bool clipped;
    } cases[] = {
        {1, {30.37, 20.61, 257.9, 257.9}, 1, false},     {1, {12.5, 40.25, 193.2, 193.2}, 0.6, false},
        {1.25, {30.37, 20.61, 257.9, 257.9}, 1, false},  {1.5, {17.1, 9.9, 301.7, 301.7}, 0.4, false},
        {2, {30.37, 20.61, 190.3, 190.3}, 1, true},      {1.5, {-40.2, -33.3, 380, 380}, 1, false},
        {1, {50, 60, 40, 40}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dpr " << c.dpr << ", height " << c.target.height() << ", opacity "
                                        << c.opacity << (c.clipped ? ", clipped" : ""));
        auto draw = [&](bool banded) {
            return renderPainted(QSize(340, 330), c.dpr, [&](QPainter& p) {
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.setOpacity(c.opacity);
                if (c.clipped) p.setClipRect(QRectF(40.5, 55.25, 120, 131));
                if (banded) drawImageInBands(p, c.target, image);
                else p.drawImage(c.target, image);
            }, QColor(20, 25, 23));
        };
        const QImage one = draw(false), bands = draw(true);
        EXPECT_EQ(bands, one);
    }
}

}  // namespace
}  // namespace vt::ui

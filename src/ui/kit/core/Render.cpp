#include "ui/kit/core/Render.h"

#include <QCoreApplication>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace vt::ui {

namespace {
QImage blank(QSize size, double dpr, QColor ground) {
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    QImage img(pixels, ground.alpha() == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(ground);
    return img;
}
}  // namespace

QImage renderWidget(QWidget* w, double dpr, QColor ground) {
    if (!w) return {};
    if (w->size().isEmpty() || !w->testAttribute(Qt::WA_Resized)) w->resize(w->sizeHint().expandedTo(w->minimumSize()));
    // Scroll areas size their content when the content's layout request arrives, which is a posted
    // event, and only once their own pending resize has placed the viewport: a first pass into a
    // scratch image delivers the resizes, then the requests are handled as an event loop turn would,
    // so a never-shown tree draws as it would on screen.
    if (!w->isVisible()) {
        QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
        w->render(&scratch, QPoint(), QRegion(), QWidget::DrawChildren);
        for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    QImage img = blank(w->size(), dpr, ground);
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

QImage renderPainted(QSize size, double dpr, const std::function<void(QPainter&)>& draw, QColor ground) {
    QImage img = blank(size, dpr, ground);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (draw) draw(p);
    p.end();
    return img;
}

void paintLayer(QPainter& p, const QRectF& r, double opacity, const std::function<void(QPainter&)>& draw) {
    if (!draw || r.isEmpty()) return;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QImage layer = blank(QSize(int(std::ceil(r.width())), int(std::ceil(r.height()))), dpr, Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHints(p.renderHints());
        lp.translate(-r.topLeft());
        draw(lp);
    }
    p.save();
    p.setOpacity(p.opacity() * opacity);
    p.drawImage(r.topLeft(), layer);
    p.restore();
}

void paintImageFill(QPainter& p, const QImage& image, const QRectF& square) {
    if (image.isNull() || square.isEmpty()) return;
    const QSizeF source = image.size();
    const double scale = std::max(square.width() / source.width(), square.height() / source.height());
    const QSizeF shown(square.width() / scale, square.height() / scale);
    const QRectF from((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2, shown.width(),
                      shown.height());
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(square, image, from);
    p.restore();
}

}  // namespace vt::ui

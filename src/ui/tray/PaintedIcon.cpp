#include "ui/tray/PaintedIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace vt::ui {

namespace {
class PaintedIconEngine final : public QIconEngine {
public:
    PaintedIconEngine(QSizeF size, std::function<void(QPainter&)> paint) : size_(size), paint_(std::move(paint)) {}

    void paint(QPainter* p, const QRect& rect, QIcon::Mode, QIcon::State) override {
        if (!p || rect.isEmpty() || size_.isEmpty()) return;
        const double s = std::min(rect.width() / size_.width(), rect.height() / size_.height());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::TextAntialiasing);
        p->translate(rect.x() + (rect.width() - size_.width() * s) / 2,
                     rect.y() + (rect.height() - size_.height() * s) / 2);
        p->scale(s, s);
        paint_(*p);
        p->restore();
    }

    QSize actualSize(const QSize& want, QIcon::Mode, QIcon::State) override {
        if (size_.isEmpty() || want.isEmpty()) return {};
        const double s = std::min(want.width() / size_.width(), want.height() / size_.height());
        return QSize(std::max(1, int(std::lround(size_.width() * s))), std::max(1, int(std::lround(size_.height() * s))));
    }

    QPixmap pixmap(const QSize& want, QIcon::Mode mode, QIcon::State state) override {
        const QSize size = actualSize(want, mode, state);
        if (size.isEmpty()) return {};
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            paint(&p, QRect(QPoint(), size), mode, state);
        }
        return QPixmap::fromImage(std::move(img));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        const QSize one(int(std::ceil(size_.width())), int(std::ceil(size_.height())));
        return {one, one * 2};
    }

    QIconEngine* clone() const override { return new PaintedIconEngine(size_, paint_); }
    QString key() const override { return QStringLiteral("vt.painted"); }

private:
    QSizeF size_;
    std::function<void(QPainter&)> paint_;
};
}  // namespace

QIcon paintedIcon(QSizeF size, std::function<void(QPainter&)> paint) {
    return QIcon(new PaintedIconEngine(size, std::move(paint)));
}

}  // namespace vt::ui

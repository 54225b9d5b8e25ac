#pragma once
// The three small passive graphics that show a level or a short series: a gauge (Meter), a row of
// bottom-aligned bars (BarStrip) and a sparkline (LineStrip). They keep the caller's numbers as given and
// clamp them only when drawing, so a page may pass raw levels.
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <optional>
#include <vector>

#include "ui/kit/Theme.h"

class QPainter;

namespace vt::ui {

// A level as drawn: not a finite number or below 0 gives 0, above 1 gives 1.
double clampLevel(double v);

// Meter(fraction:color:height:onPastel:): as wide as its container offers, `height` points high.
class Meter final : public QWidget {
public:
    Meter(double fraction, QColor color, double height = 8, bool onPastel = false, QWidget* parent = nullptr);
    void setFraction(double fraction);
    void setColor(QColor color);
    void setHeight(double height);
    void setOnPastel(bool onPastel);
    double fraction() const { return fraction_; }
    QSize sizeHint() const override;

    // The filled part of `box` for a fraction.
    static QRectF fill(const QRectF& box, double fraction);
    static void paint(QPainter& p, const QRectF& box, double fraction, QColor color, bool onPastel, const Theme& t);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double fraction_;
    QColor color_;
    double height_;
    bool onPastel_;
};

// BarStrip(values:color:gap:minimum:slots:): one bar per value, oldest on the left, filling its area.
class BarStrip final : public QWidget {
public:
    BarStrip(std::vector<double> values, QColor color, double gap = 2, double minimum = 1,
             std::optional<int> slotCount = std::nullopt, QWidget* parent = nullptr);
    void setValues(std::vector<double> values);
    void setColor(QColor color);
    void setGap(double gap);
    void setMinimum(double minimum);
    void setSlots(std::optional<int> slotCount);
    const std::vector<double>& values() const { return values_; }
    QSize sizeHint() const override;

    // The values of the bars: all of them without a slot count; with one, exactly that many, the newest
    // rightmost and zeros in front of a short series. A negative count gives none.
    static std::vector<double> barValues(const std::vector<double>& values, std::optional<int> slotCount);
    // The bars' rectangles in an area of `size`, left to right.
    static std::vector<QRectF> bars(const std::vector<double>& values, std::optional<int> slotCount, QSizeF size,
                                    double gap = 2, double minimum = 1);
    static void paint(QPainter& p, const QRectF& area, const std::vector<double>& values, QColor color,
                      double gap = 2, double minimum = 1, std::optional<int> slotCount = std::nullopt);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<double> values_;
    QColor color_;
    double gap_;
    double minimum_;
    std::optional<int> slots_;
};

// LineStrip(values:color:lineWidth:): a sparkline from the left edge to the right edge.
class LineStrip final : public QWidget {
public:
    LineStrip(std::vector<double> values, QColor color, double lineWidth = 1.5, QWidget* parent = nullptr);
    void setValues(std::vector<double> values);
    void setColor(QColor color);
    void setLineWidth(double lineWidth);
    const std::vector<double>& values() const { return values_; }
    QSize sizeHint() const override;

    // The line's points in an area of `size`; none for fewer than two values.
    static std::vector<QPointF> points(const std::vector<double>& values, QSizeF size);
    static void paint(QPainter& p, const QRectF& area, const std::vector<double>& values, QColor color,
                      double lineWidth = 1.5);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<double> values_;
    QColor color_;
    double lineWidth_;
};

}  // namespace vt::ui

#pragma once
// The key under the impact circles: what a circle's colour says (the resource the app leans on most),
// one swatch per resource in the circles' own pastels. Drawn in one piece: the sentence at the left,
// cut with an ellipsis when the row is narrow, the swatches at the right at their natural size.
#include <QRectF>
#include <QString>
#include <QWidget>
#include <array>

#include "records/Metric.h"
#include "ui/kit/Theme.h"
#include "ui/kit/core/TextPainter.h"

namespace vt::ui {

class LeanLegend final : public QWidget {
public:
    explicit LeanLegend(QWidget* parent = nullptr);

    // The five resources an app can lean on, in the order the swatches read.
    static constexpr std::array<Metric, 5> metrics{Metric::cpu, Metric::memory, Metric::gpu, Metric::disk,
                                                   Metric::network};
    static QString sentence();  // "Colour: what it uses most"
    static TextStyle style();

    struct Swatch {
        Metric metric;
        QRectF dot;
        QRectF label;
    };
    struct Layout {
        QRectF sentence;  // may be narrower than the sentence's own width: it is then cut
        std::array<Swatch, 5> swatches;
        QSizeF size;      // the ideal size
    };
    // Where everything goes in a row `width` wide (the ideal width when `width` is not above 0).
    static Layout layout(double width);
    static void paint(QPainter& p, const QRectF& r, const Theme& t);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace vt::ui

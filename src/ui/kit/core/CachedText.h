#pragma once
// A text that a widget draws again in every paint at the same place: laid out and shaped once, and
// again only when its text, its width or its style changes, so a repaint of a row whose name did not
// change shapes nothing. The pixels are drawText's.
#include <QString>

#include "ui/kit/core/ShapedText.h"
#include "ui/kit/core/TextPainter.h"

namespace vt::ui {

class CachedText {
public:
    void draw(QPainter& p, const QRectF& rect, const QString& text, const TextStyle& style, const QColor& color);
    // How often the text was laid out and shaped anew.
    int shapings() const { return shapings_; }

private:
    QString text_;
    double width_ = -1;
    TextStyle style_;
    ShapedText shaped_;
    int shapings_ = 0;
};

}  // namespace vt::ui

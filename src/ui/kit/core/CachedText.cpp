#include "ui/kit/core/CachedText.h"

namespace vt::ui {

namespace {
bool same(const TextStyle& a, const TextStyle& b) {
    return a.font == b.font && a.tracking == b.tracking && a.lineLimit == b.lineLimit &&
           a.minimumScale == b.minimumScale && a.align == b.align && a.upper == b.upper && a.cutHead == b.cutHead;
}
}  // namespace

void CachedText::draw(QPainter& p, const QRectF& rect, const QString& text, const TextStyle& style, const QColor& color) {
    if (shapings_ == 0 || text != text_ || rect.width() != width_ || !same(style, style_)) {
        shaped_ = shapeText(layoutText(text, style, rect.width()));
        text_ = text;
        width_ = rect.width();
        style_ = style;
        ++shapings_;
    }
    drawShaped(p, rect, shaped_, style.align, color);
}

}  // namespace vt::ui

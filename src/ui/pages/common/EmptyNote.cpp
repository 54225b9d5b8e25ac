#include "ui/pages/common/EmptyNote.h"

#include <QPainter>
#include <QPen>

#include "ui/kit/Fonts.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Stack.h"
#include "ui/kit/core/Text.h"

namespace vt::ui {

EmptyNote::EmptyNote(const QString& text, StickerName sticker, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    sticker_ = new Sticker(sticker, stickerSize);
    text_ = new Text(text, wrappingStyle(Font::ui(12.5)));
    text_->setRole(&Theme::ink2);
    // The sentence takes what the row leaves after the sticker, so it wraps at the note's width.
    expandWidth(text_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(spacing);
    row->addWidget(sticker_, 0, Qt::AlignVCenter);
    row->addWidget(text_, 1, Qt::AlignVCenter);
}

void EmptyNote::setText(const QString& text) { text_->setText(text); }
void EmptyNote::setSticker(StickerName sticker) { sticker_->setName(sticker); }
QString EmptyNote::text() const { return text_->text(); }
StickerName EmptyNote::sticker() const { return sticker_->name(); }

void EmptyNote::paintFrame(QPainter& p, const QRectF& r, const Theme& t) {
    p.save();
    // Centred half a point inside the edge, the 1-point line covers whole device pixels at any whole scale.
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(t.line2(), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({4, 3});  // in pen widths, which are one point
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    p.restore();
}

void EmptyNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintFrame(p, rect(), themeOf(this));
}

}  // namespace vt::ui

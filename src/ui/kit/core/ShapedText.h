#pragma once
// Laid-out lines with their glyphs shaped once: drawing them again, as a moving view does in every
// frame, neither fits nor shapes the text, and gives the same pixels as drawText.
#include <QGlyphRun>
#include <QList>
#include <vector>

#include "ui/kit/core/TextPainter.h"

namespace vt::ui {

struct ShapedText {
    TextLayoutResult laidOut;
    std::vector<QList<QGlyphRun>> runs;  // per line, from the line's left end and top
    // Per line, how far below the runs' origin their baseline lies: the line's tallest ascent, which
    // is a fallback font's where one fills in glyphs (a Chinese name, an emoji), not the text font's.
    std::vector<double> ascents;
};
ShapedText shapeText(TextLayoutResult laidOut);
void drawShaped(QPainter& p, const QRectF& rect, const ShapedText& shaped, Qt::Alignment align, const QColor& color);

}  // namespace vt::ui

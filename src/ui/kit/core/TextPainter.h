#pragma once
// Laying out and painting text the way every label of the kit needs it: a font with tracking,
// optional upper-casing, a line limit, shrinking down to a minimum scale before the last line is cut
// with an ellipsis, and the alignment of lines. Layout is a pure function, so the geometry can be
// tested without pixels.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

class QPainter;

namespace vt::ui {

struct TextStyle {
    QFont font;
    double tracking = 0;       // extra space after each character, in points (may be negative)
    int lineLimit = 1;         // 0: as many lines as the text needs, a word too long for a line broken
                               // where the line ends; with a limit, lines break only between words
                               // (or the characters of Chinese and Japanese) and what does not fit is
                               // cut with an ellipsis
    double minimumScale = 1;   // shrink to fit down to this factor before eliding
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool upper = false;        // show the text upper-cased (full Unicode mapping)
    bool cutHead = false;      // a line too wide loses its start, not its end (paths keep their last folder)

    bool operator==(const TextStyle&) const = default;
};

// The one-line, upper-cased, tracked text that captions, chips, links, segments and buttons show.
TextStyle capsStyle(const QFont& font, double tracking, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
// Running text: as many lines as it needs at the width it is given, from the top left.
TextStyle wrappingStyle(const QFont& font);
// The smallest whole-point size that holds `s` (for size hints).
QSize ceilSize(const QSizeF& s);

// The font of a style at a scale, with its tracking applied (tracking scales with the font).
QFont styledFont(const TextStyle& style, double scale = 1);

struct TextLine {
    QString text;   // what is drawn on this line (elided where it was cut)
    QRectF rect;    // the line's box relative to the layout's top left, aligned within the width
    double baseline;
};

struct TextLayoutResult {
    std::vector<TextLine> lines;
    double scale = 1;     // the factor the font was shrunk by
    QFont font;           // the font the lines are set in
    QSizeF size;          // the lines' bounding size
    bool elided = false;  // the text did not fit and was cut
};

// Lays out `text` into `width` (infinite or ≤ 0: a single unbounded line per paragraph).
TextLayoutResult layoutText(const QString& text, const TextStyle& style, double width);
// The size the text wants with no width constraint (single line per paragraph, at scale 1).
QSizeF idealTextSize(const QString& text, const TextStyle& style);
// Of the forms of a one-line text, longest first, the first whose ideal width fits `width`; the last,
// to be cut, when none does.
QString fittingForm(const QStringList& forms, const TextStyle& style, double width);
// The height the text needs at `width`, its line limit applied.
double textHeightForWidth(const QString& text, const TextStyle& style, double width);

// A name as it is set into a sentence of the interface (Fmt::isolated).
QString isolated(const QString& name);

// Paints `text` inside `rect` with the style's alignment, vertically and horizontally.
void drawText(QPainter& p, const QRectF& rect, const QString& text, const TextStyle& style, const QColor& color);

}  // namespace vt::ui

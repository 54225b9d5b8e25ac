#include "ui/kit/core/TextPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "fmt/Fmt.h"

namespace vt::ui {

namespace {
bool bounded(double width) { return width > 0 && std::isfinite(width); }

QString shown(const QString& text, const TextStyle& style) {
    return style.upper ? text.toUpper() : text;
}

struct Wrapped {
    std::vector<QString> lines;
    std::vector<int> paragraph;  // the paragraph each line belongs to
};

// Breaks `text` into lines no wider than `width` with QTextLayout (paragraphs split at line feeds), at the
// places the Unicode line-breaking rules allow: between words, and between the characters of a script
// written without spaces (Chinese, Japanese). With `wholeWords` a word longer than the line keeps to a
// line of its own, too wide, for the caller to cut with an ellipsis; without, it breaks where the line
// ends, so that a text that may not be cut shows all of it. Returns the raw lines without any limit applied.
Wrapped wrap(const QString& text, const QFont& font, double width, bool wholeWords) {
    Wrapped out;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (int index = 0; index < int(paragraphs.size()); ++index) {
        const QString& para = paragraphs[index];
        if (para.isEmpty()) {
            out.lines.emplace_back();
            out.paragraph.push_back(index);
            continue;
        }
        QTextLayout layout(para, font);
        QTextOption option;
        option.setWrapMode(!bounded(width) ? QTextOption::NoWrap
                           : wholeWords    ? QTextOption::WordWrap
                                           : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(bounded(width) ? width : std::numeric_limits<qreal>::max() / 4);
            out.lines.push_back(para.mid(line.textStart(), line.textLength()));
            out.paragraph.push_back(index);
        }
        layout.endLayout();
    }
    return out;
}

double lineWidth(const QFontMetricsF& fm, const QString& s) {
    // Trailing spaces at a wrap point do not count towards the line's width.
    QString trimmed = s;
    while (!trimmed.isEmpty() && trimmed.back().isSpace()) trimmed.chop(1);
    return fm.horizontalAdvance(trimmed);
}

// The longest start of `s` that fits in `width` with an ellipsis after it.
QString elideRight(const QFontMetricsF& fm, const QString& s, double width) {
    const QChar ellipsis(0x2026);
    if (lineWidth(fm, s) <= width) return s;
    auto candidate = [&](qsizetype n) {
        QString head = s.left(n);
        while (!head.isEmpty() && head.back().isSpace()) head.chop(1);
        return head + ellipsis;
    };
    qsizetype lo = 0, hi = s.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (lineWidth(fm, candidate(mid)) <= width) lo = mid;
        else hi = mid - 1;
    }
    // Never split a surrogate pair.
    if (lo > 0 && s.at(lo - 1).isHighSurrogate()) --lo;
    return candidate(lo);
}

// The longest end of `s` that fits in `width` with an ellipsis before it.
QString elideLeft(const QFontMetricsF& fm, const QString& s, double width) {
    const QChar ellipsis(0x2026);
    if (lineWidth(fm, s) <= width) return s;
    auto candidate = [&](qsizetype n) {
        QString tail = s.right(n);
        while (!tail.isEmpty() && tail.front().isSpace()) tail.remove(0, 1);
        return ellipsis + tail;
    };
    qsizetype lo = 0, hi = s.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (lineWidth(fm, candidate(mid)) <= width) lo = mid;
        else hi = mid - 1;
    }
    // Never split a surrogate pair.
    if (lo > 0 && lo < s.size() && s.at(s.size() - lo).isLowSurrogate()) --lo;
    return candidate(lo);
}

struct Fit {
    std::vector<QString> lines;
    std::vector<int> paragraph;
    bool fits;
    std::vector<double> widths;  // each line's, when a width bounded the fit
};

// Whether the text can only ever be one line: nothing in it starts a line or moves to a tab stop.
bool plainLine(const QString& text) {
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') ||
               c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

Fit fit(const QString& text, const QFont& font, int limit, double width) {
    if (limit != 1 && bounded(width) && plainLine(text)) {
        // Most texts fit their width on one line, and a layout for wrapping would only shape them again
        // to find no break. The layout counts a glyph's overhang past its advance (the tail of a "y")
        // against the width, so only a text that fits with the font's largest overhang to spare is sure
        // to stay whole.
        const QFontMetricsF fm(font);
        const double w = lineWidth(fm, text);
        if (w + std::max(0.0, -fm.minRightBearing()) <= width) return {{text}, {0}, true, {w}};
    }
    // A single line is never wrapped, so it is not laid out for wrapping either. A text with a limit
    // may be cut, and is cut with an ellipsis rather than in the middle of a word; one without shows
    // every character, breaking a word too long for its line.
    Wrapped wrapped = limit == 1 ? Wrapped{} : wrap(text, font, width, limit > 1);
    std::vector<QString>& lines = wrapped.lines;
    bool fits = limit <= 0 || int(lines.size()) <= limit;
    if (limit == 1) {
        // A single line fits when it is narrow enough.
        lines = {QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))};
        wrapped.paragraph = {0};
        fits = true;
    }
    std::vector<double> widths;
    if (bounded(width)) {
        const QFontMetricsF fm(font);
        for (const QString& l : lines) {
            widths.push_back(lineWidth(fm, l));
            fits = fits && widths.back() <= width + 0.01;
        }
    }
    return {std::move(lines), std::move(wrapped.paragraph), fits, std::move(widths)};
}
}  // namespace

TextStyle wrappingStyle(const QFont& font) {
    TextStyle s;
    s.font = font;
    s.lineLimit = 0;
    s.align = Qt::AlignLeft | Qt::AlignTop;
    return s;
}

TextStyle capsStyle(const QFont& font, double tracking, Qt::Alignment align) {
    TextStyle s;
    s.font = font;
    s.tracking = tracking;
    s.upper = true;
    s.align = align;
    return s;
}

QSize ceilSize(const QSizeF& s) {
    // A hair of tolerance, so a width that is whole but for rounding noise stays whole.
    return {int(std::ceil(s.width() - 1e-9)), int(std::ceil(s.height() - 1e-9))};
}

QFont styledFont(const TextStyle& style, double scale) {
    QFont f = style.font;
    if (scale != 1) {
        if (f.pixelSize() > 0)
            f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * scale))));
        else
            f.setPointSizeF(std::max(0.5, f.pointSizeF() * scale));
    }
    if (style.tracking != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, style.tracking * scale);
    return f;
}

TextLayoutResult layoutText(const QString& rawText, const TextStyle& style, double width) {
    const QString text = shown(rawText, style);
    TextLayoutResult result;
    const double minScale = std::clamp(style.minimumScale, 0.01, 1.0);

    // Shrink in small steps until the text fits or the minimum scale is reached. Qt rounds font
    // sizes to whole pixels, so the steps are checked rather than computed from a ratio.
    double scale = 1;
    QFont font = styledFont(style, 1);
    Fit f = fit(text, font, style.lineLimit, width);
    if (!f.fits && minScale < 1 && bounded(width)) {
        // The fit measured its lines, the width bounding it.
        double natural = 0;
        for (double w : f.widths) natural = std::max(natural, w);
        scale = std::clamp(natural > 0 ? width / natural : 1.0, minScale, 1.0);
        for (int i = 0; i < 64; ++i) {
            font = styledFont(style, scale);
            f = fit(text, font, style.lineLimit, width);
            if (f.fits || scale <= minScale) break;
            scale = std::max(minScale, scale - 0.02);
        }
    }

    const QFontMetricsF fm(font);
    std::vector<QString> lines = f.lines;
    // The fit measured its lines in the final font already; a cut line is measured again.
    bool measured = f.widths.size() == lines.size();
    if (style.lineLimit > 0 && int(lines.size()) > style.lineLimit) {
        measured = false;
        // Cut at the limit: the last kept line takes the rest of its paragraph and is elided. Later
        // paragraphs are not run onto it, which would join their words without a space.
        const size_t last = size_t(style.lineLimit) - 1;
        QString rest;
        for (size_t i = last; i < lines.size() && f.paragraph[i] == f.paragraph[last]; ++i) rest += lines[i];
        lines.resize(size_t(style.lineLimit));
        lines.back() = rest;
        result.elided = true;
    }
    // Each line is measured once here (shaping is what costs), again only where it was cut.
    std::vector<double> widths;
    widths.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        QString& l = lines[i];
        double w = measured ? f.widths[i] : lineWidth(fm, l);
        if (bounded(width) && w > width + 0.01) {
            l = style.cutHead ? elideLeft(fm, l, width) : elideRight(fm, l, width);
            w = lineWidth(fm, l);
            result.elided = true;
        }
        widths.push_back(w);
    }
    const auto marked = [&](const QString& l) {
        return l.endsWith(QChar(0x2026)) || (style.cutHead && l.startsWith(QChar(0x2026)));
    };
    if (result.elided && !lines.empty() && !marked(lines.back())) {
        // The text was cut at the line limit but its last kept line fits: room for the ellipsis comes
        // off the end of that line.
        QString last = lines.back();
        while (!last.isEmpty() && last.back().isSpace()) last.chop(1);
        lines.back() = bounded(width) ? elideRight(fm, last + QChar(0x2026), width) : last + QChar(0x2026);
        widths.back() = lineWidth(fm, lines.back());
    }

    const double lineHeight = fm.height();
    double maxWidth = 0;
    for (double w : widths) maxWidth = std::max(maxWidth, w);
    const double boxWidth = bounded(width) ? width : maxWidth;
    double y = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString& l = lines[i];
        const double w = widths[i];
        double x = 0;
        if (style.align & Qt::AlignHCenter) x = (boxWidth - w) / 2;
        else if (style.align & Qt::AlignRight) x = boxWidth - w;
        result.lines.push_back({l, QRectF(x, y, w, lineHeight), y + fm.ascent()});
        y += lineHeight;
    }
    result.scale = scale;
    result.font = font;
    result.size = QSizeF(maxWidth, y);
    return result;
}

QSizeF idealTextSize(const QString& text, const TextStyle& style) {
    TextLayoutResult r = layoutText(text, style, 0);
    if (style.lineLimit == 1) return r.size;
    // QTextLayout keeps a word on a line only with room for the ink that overhangs the last glyph's
    // advance (a negative right bearing, as on "l"): a wrapping text given its ideal width would
    // otherwise break its last word onto a line of its own.
    const QFontMetricsF fm(r.font);
    double width = r.size.width();
    for (const TextLine& line : r.lines) {
        QString t = line.text;
        while (!t.isEmpty() && t.back().isSpace()) t.chop(1);
        if (!t.isEmpty()) width = std::max(width, line.rect.width() - std::min(0.0, fm.rightBearing(t.back())));
    }
    r.size.setWidth(width);
    return r.size;
}

QString fittingForm(const QStringList& forms, const TextStyle& style, double width) {
    for (const QString& form : forms)
        if (form == forms.back() || idealTextSize(form, style).width() <= width) return form;
    return {};
}

double textHeightForWidth(const QString& text, const TextStyle& style, double width) {
    return layoutText(text, style, width).size.height();
}

void drawText(QPainter& p, const QRectF& rect, const QString& text, const TextStyle& style, const QColor& color) {
    const TextLayoutResult r = layoutText(text, style, rect.width());
    double top = rect.top();
    if (style.align & Qt::AlignVCenter) top += (rect.height() - r.size.height()) / 2;
    else if (style.align & Qt::AlignBottom) top += rect.height() - r.size.height();
    p.save();
    p.setFont(r.font);
    p.setPen(color);
    for (const TextLine& line : r.lines)
        p.drawText(QPointF(rect.left() + line.rect.left(), top + line.baseline), line.text);
    p.restore();
}

QString isolated(const QString& name) { return QString::fromStdString(Fmt::isolated(name.toStdString())); }

}  // namespace vt::ui

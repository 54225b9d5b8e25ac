#pragma once
// Text styles the pages share: a plain line in a font, and the large figure of a pastel tile that shrinks
// before it is cut, with the one-line text a narrow tile cuts rather than widening.
#include <QFont>
#include <QSizePolicy>

#include "ui/kit/Fonts.h"
#include "ui/kit/core/Text.h"
#include "ui/kit/core/TextPainter.h"

namespace vt::ui {

inline TextStyle lineStyle(QFont font, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    TextStyle s;
    s.font = std::move(font);
    s.align = align;
    return s;
}

inline TextStyle tileFigureStyle(double size, double tracking) {
    TextStyle s = lineStyle(Font::display(size));
    s.tracking = tracking;
    s.minimumScale = 0.6;
    return s;
}

inline Text* cutLine(Text* t) {
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return t;
}

}  // namespace vt::ui

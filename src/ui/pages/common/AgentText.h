#pragma once
// What the coding-agents page's pieces share to set their texts: the conversion of the records' UTF-8
// strings, the one-line and wrapping styles, and a child with room above and below it.
#include <QString>
#include <string>
#include <string_view>

#include "ui/kit/core/Stack.h"
#include "ui/kit/core/TextPainter.h"

namespace vt::ui::agents {

inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// One line, cut at its end (or at its start with `cutHead`) when too long.
inline TextStyle oneLine(QFont font, double tracking = 0, bool cutHead = false) {
    TextStyle s;
    s.font = std::move(font);
    s.tracking = tracking;
    s.cutHead = cutHead;
    return s;
}

// As many lines as the width asks for, never cut.
inline TextStyle wrapping(const QFont& font) { return wrappingStyle(font); }

// `child` across the full width with `top` and `bottom` points of room.
inline Stack* padded(QWidget* child, int top, int bottom) {
    auto* s = vstack(0);
    s->padding(0, top, 0, bottom);
    expandWidth(s);
    s->fill(child);
    return s;
}

}  // namespace vt::ui::agents

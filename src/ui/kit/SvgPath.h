#pragma once
// A reader of SVG path data for the stickers' built-in strings ("M24 12V6", "M7 33a17 17 0 0 1 34 0Z").
// Lenient on purpose: it never reports an error; unreadable numbers are dropped, missing operands read
// as 0 and an unknown command letter skips one token. Arcs become cubic curves here, so Qt's own arcTo
// (with its different angle convention) is never involved.
#include <QPainterPath>
#include <QPointF>
#include <string_view>
#include <vector>

namespace vt::ui::SvgPath {

struct Op {
    enum Kind { move, line, quad, cubic, close };
    Kind kind;
    // move/line: p[0]; quad: control p[0], end p[1]; cubic: controls p[0], p[1], end p[2].
    QPointF p[3];
};

// The drawing operations of `data` (UTF-8), in the data's own units, y growing downwards.
std::vector<Op> parseOps(std::string_view data);
// The operations as a path with the non-zero winding fill rule. Operations with a point that is not a
// finite number are left out.
QPainterPath toPath(const std::vector<Op>& ops);
inline QPainterPath parse(std::string_view data) { return toPath(parseOps(data)); }

}  // namespace vt::ui::SvgPath

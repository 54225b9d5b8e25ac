#pragma once
// The columns of the apps list, shared by its header and its rows so the two always line up: the name
// takes what the fixed columns leave, and the figures stand right-aligned in fixed widths.
#include <QRectF>
#include <algorithm>

namespace vt::ui::appColumns {

inline constexpr double sidePadding = 16;  // left and right of header and rows
inline constexpr double spacing = 14;      // between neighbouring columns
inline constexpr double icon = 26;
inline constexpr double impact = 170;
inline constexpr double cpu = 66;
inline constexpr double memory = 80;
inline constexpr double power = 64;
inline constexpr double network = 86;
inline constexpr double chevron = 22;

// Where each column lies across a row of `width` (all but the name are fixed).
struct Spans {
    QRectF name;  // icon included: it starts at the left padding
    QRectF impact, cpu, memory, power, network, chevron;
};

inline Spans spans(double width, double top, double height) {
    Spans s;
    double right = width - sidePadding;
    auto take = [&](double w) {
        const QRectF r(right - w, top, w, height);
        right -= w + spacing;
        return r;
    };
    s.chevron = take(chevron);
    s.network = take(network);
    s.power = take(power);
    s.memory = take(memory);
    s.cpu = take(cpu);
    s.impact = take(impact);
    s.name = QRectF(sidePadding, top, std::max(0.0, right - sidePadding), height);
    return s;
}

// The least width at which every fixed column and the icon still fit.
inline constexpr double leastWidth =
    2 * sidePadding + icon + spacing + impact + cpu + memory + power + network + chevron + 6 * spacing;

}  // namespace vt::ui::appColumns

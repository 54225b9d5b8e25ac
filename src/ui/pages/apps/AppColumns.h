#pragma once
// The columns of the apps list, shared by its header and its rows so the two always line up: the name
// takes what the fixed columns leave, and the figures stand right-aligned in fixed widths. The impact
// bar is 170 wide where the row has room; in a narrow window it gives the name its room first, since
// a bar reads at any length and a cut name may not tell two apps apart.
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
inline constexpr double leastImpact = 80;
// What the name column (icon included) is given before the impact bar grows past its least: some 25
// characters of a name.
inline constexpr double nameRoom = 240;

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
    // What is left goes to the bar and the name, the name first up to its room.
    const double shared = right - sidePadding - spacing;
    s.impact = take(std::clamp(shared - nameRoom, leastImpact, impact));
    s.name = QRectF(sidePadding, top, std::max(0.0, right - sidePadding), height);
    return s;
}

// The least width at which every fixed column, the least bar and the icon still fit.
inline constexpr double leastWidth =
    2 * sidePadding + icon + spacing + leastImpact + cpu + memory + power + network + chevron + 6 * spacing;

}  // namespace vt::ui::appColumns

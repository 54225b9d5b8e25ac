#pragma once
// The two palettes. Every colour a view paints comes from a role of the theme it sits in (read with
// themeOf, named `t`) or from the fixed pastels, which are the same on both grounds so that stickers,
// tiles and badges look alike on either.
#include <QColor>
#include <cstdint>

#include "records/Metric.h"

namespace vt::ui {

// An sRGB colour from 0xRRGGBB; bits 24-31 are ignored.
QColor hex(uint32_t rgb, double opacity = 1.0);
// `c` with its opacity multiplied by `opacity`.
QColor withOpacity(QColor c, double opacity);

struct Theme {
    bool dark = true;

    constexpr Theme() = default;
    constexpr explicit Theme(bool isDark) : dark(isDark) {}
    static const Theme night;
    static const Theme paper;
    bool operator==(const Theme&) const = default;

    // Roles, by palette.
    QColor bg() const;
    QColor side() const;
    QColor panel() const;
    QColor well() const;
    QColor hover() const;
    QColor line() const;
    QColor line2() const;
    QColor edge() const;
    QColor ink() const;
    QColor ink2() const;
    QColor ink3() const;
    QColor sel() const;
    QColor selInk() const;
    QColor good() const;
    QColor warnText() const;
    QColor dangerText() const;
    QColor accent() const;
    QColor danger() const;

    // The fixed colours, the same in both palettes.
    static const QColor& mint();
    static const QColor& lavender();
    static const QColor& sky();
    static const QColor& peach();
    static const QColor& pink();
    static const QColor& butter();
    static const QColor& aqua();
    static const QColor& coral();
    static const QColor& onPastel();

    static QColor pastel(Metric m);
    static QColor pastel(Lean l);  // the pastel of the metric named like the leaning
    // A metric's line colour: its pastel on night, a darker colour of the same hue on paper.
    QColor stroke(Metric m) const;
};

inline constexpr Theme Theme::night{true};
inline constexpr Theme Theme::paper{false};

}  // namespace vt::ui

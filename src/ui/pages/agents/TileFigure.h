#pragma once
// The large figure of a pastel tile on the coding-agents page ("62%", "1.3 M") with its small unit
// beside it ("used", "tokens"), both standing on the figure's first baseline, 6 points apart. Drawn in
// the tile's ink; the unit at 0.7 of its opacity.
#include <QWidget>

#include "ui/kit/core/TextPainter.h"

namespace vt::ui {

class TileFigure final : public QWidget {
public:
    explicit TileFigure(const QString& figure = {}, const QString& unit = {}, QWidget* parent = nullptr);
    void setFigure(const QString& figure);
    const QString& figure() const { return figure_; }
    const QString& unit() const { return unit_; }

    static TextStyle figureStyle();  // display 30, tracking -1.2
    static TextStyle unitStyle();    // ui 12
    static constexpr int spacing = 6;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString figure_;
    QString unit_;
};

}  // namespace vt::ui

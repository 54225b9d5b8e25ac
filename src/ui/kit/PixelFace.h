#pragma once
// The small pixel-art face that stands for a coding-agent session: a 7 × 6 grid of square pixels in one
// colour, eyes open while the session works and closed otherwise. Each tool has its own pair of colours:
// a pastel tile behind the face and a stronger colour for the face itself.
#include <QColor>
#include <QRectF>
#include <QWidget>
#include <array>
#include <string_view>
#include <vector>

class QPainter;

namespace vt::ui {

// PixelFace(color:cell:awake:): exactly 7 × cell by 6 × cell points. It paints in its own colours, not
// the theme's.
class PixelFace final : public QWidget {
public:
    static constexpr int columns = 7;
    static constexpr int rows = 6;
    // Top to bottom, left to right; "1" is a drawn pixel. Row 2 holds the eyes, row 4 the mouth.
    static constexpr std::array<std::string_view, rows> bitmap{"0001000", "0111110", "1101011",
                                                               "1111111", "1100011", "0111110"};

    struct Colors {
        QColor tile;  // the pastel behind the face
        QColor face;
    };
    // The pair of a coding-agent tool, by its exact name; any other name gets the aqua pair.
    static Colors colorFor(std::string_view tool);

    explicit PixelFace(QColor color, double cell = 6, bool awake = true, QWidget* parent = nullptr);
    void setColor(QColor color);
    void setCell(double cell);
    void setAwake(bool awake);
    bool awake() const { return awake_; }
    QSize sizeHint() const override;

    struct Square {
        QRectF rect;
        QColor color;
    };
    // What a face draws, in order, with its top left at the origin.
    static std::vector<Square> squares(QColor color, double cell, bool awake);
    static void paint(QPainter& p, QPointF origin, QColor color, double cell, bool awake);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    double cell_;
    bool awake_;
};

}  // namespace vt::ui

#pragma once
// The small arrow pointing up and to the right that a tappable tile shows in its corner while the
// pointer is over it. It keeps its place when invisible, so the tile's header never shifts.
#include <QWidget>

namespace vt::ui {

class HoverArrow final : public QWidget {
public:
    explicit HoverArrow(QWidget* parent = nullptr);
    // 0 hides it; the tile sets 0.8 while hovered.
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }
    static constexpr int size = 10;
    QSize sizeHint() const override { return {size, size}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double opacity_ = 0;
};

}  // namespace vt::ui

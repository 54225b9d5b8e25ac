#pragma once
// The grid of live session cards: as many columns of at least 360 points as fit side by side, 10 apart,
// sharing the width equally; rows 10 apart, each card at the top of its cell and as tall as it needs.
#include <QWidget>
#include <vector>

namespace vt::ui {

class SessionGrid final : public QWidget {
public:
    explicit SessionGrid(QWidget* parent = nullptr);
    // The grid's cards, in reading order; they become its children.
    void setCards(const std::vector<QWidget*>& cards);
    const std::vector<QWidget*>& cards() const { return cards_; }

    static constexpr int minColumn = 360;
    static constexpr int spacing = 10;
    // How many columns a width holds (at least one).
    static int columns(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    // Lays the cards out at `width` (when `place`) and gives the height they take.
    int arrange(int width, bool place) const;
    std::vector<QWidget*> cards_;
};

}  // namespace vt::ui

#pragma once
// A row that wraps: its children left to right, vertically centred on their line, and on the next line
// when the width runs out, so a row of buttons whose labels carry outside names never widens its
// column. A child added at the right edge keeps to the right of its line, as after a flexible gap.
// A child wider than the whole width gets the whole width (never less than its own least width).
#include <QLayout>
#include <vector>

namespace vt::ui {

class FlowLayout final : public QLayout {
public:
    FlowLayout(int spacing, int lineSpacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    // At the start of the line, or at its end with Qt::AlignRight.
    void add(QWidget* child, Qt::Alignment align = {});

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the shown items out in `rect` (placing them when `apply`); the height used.
    int arrange(const QRect& rect, bool apply) const;
    std::vector<QLayoutItem*> items_;
    int spacing_;
    int lineSpacing_;
};

// A widget holding a flow of `children`.
QWidget* flow(int spacing, int lineSpacing, std::initializer_list<QWidget*> children = {});

}  // namespace vt::ui

#pragma once
// Small layout builders so that construction code reads like the view it builds:
//   auto* col = vstack(9, Qt::AlignLeft);
//   col->add(new Text(...));
//   col->add(hstack(12, Qt::AlignVCenter, {sticker, title}));
// A stack keeps each child at its ideal size across its axis, aligned by the stack's alignment,
// unless the child is added with `fill` (for children whose size may grow without bound).
#include <QBoxLayout>
#include <QWidget>
#include <initializer_list>

namespace vt::ui {

class Stack final : public QWidget {
public:
    Stack(QBoxLayout::Direction direction, int spacing, Qt::Alignment align, QWidget* parent = nullptr);
    Stack* add(QWidget* child);                       // with the stack's alignment
    Stack* add(QWidget* child, Qt::Alignment align);  // with its own alignment
    Stack* fill(QWidget* child, int stretch = 0);     // stretched across the axis
    // As a stack offers its width to a child with an unbounded frame: a child that expands across the
    // axis is stretched (fill), any other keeps its ideal size with the stack's alignment (add).
    Stack* place(QWidget* child);
    Stack* spacer(int minLength = 0);                 // a flexible gap of at least minLength
    Stack* gap(int length);                           // a fixed gap
    Stack* padding(int left, int top, int right, int bottom);
    Stack* padding(int all) { return padding(all, all, all, all); }
    QBoxLayout* box() const { return box_; }
    Qt::Alignment alignment() const { return align_; }

private:
    QBoxLayout* box_;
    Qt::Alignment align_;
};

Stack* vstack(int spacing, Qt::Alignment align = {}, std::initializer_list<QWidget*> children = {},
              QWidget* parent = nullptr);
Stack* hstack(int spacing, Qt::Alignment align = {}, std::initializer_list<QWidget*> children = {},
              QWidget* parent = nullptr);
// Layers on top of each other, each filling the whole area (a ZStack).
QWidget* zstack(std::initializer_list<QWidget*> layers, QWidget* parent = nullptr);

// Whether `w` wants all the room along `o`, as a view with an unbounded frame does: its size policy
// expands, or it may grow and its layout holds something that expands (a spacer in a row).
bool expands(const QWidget* w, Qt::Orientation o);

// A flexible gap of at least `minLength` in `box`. A stack of views puts its spacing on both sides of a
// spacer, where a Qt layout puts it once between the spacer's neighbours (or not at all at an end), so
// the gap's minimum carries the other spacing.
void addSpacer(QBoxLayout* box, int minLength);

// Fixed frames and flexible frames on one widget.
void fixedFrame(QWidget* w, int width, int height);
void expandWidth(QWidget* w);
void expandHeight(QWidget* w);

}  // namespace vt::ui

#pragma once
// The short message at the foot of the window that says an action was done or refused. It only draws
// the model's toast (the model takes it away after its time); it rises in from the window's bottom
// edge with a fade and sinks back out the same way. It has no actions and the pointer does not hold it.
#include <QPointer>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace vt {
class Model;
}

namespace vt::ui {

class ToastView final : public QWidget {
public:
    explicit ToastView(Model& model, QWidget* parent = nullptr);

    static constexpr int paddingX = 14, paddingY = 9;
    static constexpr int shadowOffset = 4;
    static constexpr int bottomGap = 26;
    // The box at its place in an area (the window's content): centred, bottomGap above the foot, no
    // wider than the area leaves room for.
    static QRect boxRect(const QSize& area, const QString& text);
    // The spring the box moves with (response 0.35 s, damping 0.825): its progress towards the target
    // at `seconds` after the change.
    static double spring(double seconds);
    static constexpr int springMs = 600;

    // The text drawn, while shown or leaving.
    const QString& text() const { return text_; }
    // Whether the model's toast is showing (also false while the box is still leaving).
    bool isShown() const { return shown_; }

    // Covers the parent's area; the box is painted at its place within it.
    void placeIn(const QSize& area);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void sync();
    void play(double to);

    Model& model;
    QString text_;
    bool shown_ = false;
    double progress_ = 0;  // 0: below the window's edge and clear; 1: in place
    QPointer<QVariantAnimation> running_;
};

}  // namespace vt::ui

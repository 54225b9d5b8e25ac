#pragma once
// Four small level bars that show a process is using sound. They follow no real level: once on screen
// they glide between two sets of heights and back, every half second, for as long as they are shown.
// Each set of bars runs its own loop, so rows that start playing at different times do not move in step.
#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <array>

namespace vt::ui {

// SoundBars(color:).
class SoundBars final : public QWidget {
public:
    explicit SoundBars(QColor color, QWidget* parent = nullptr);
    void setColor(QColor color);
    QColor color() const { return color_; }

    static constexpr std::array<double, 4> first{11, 6, 13, 7};
    static constexpr std::array<double, 4> second{6, 13, 9, 11};
    static constexpr int barWidth = 3, gap = 2, frameHeight = 14, cycleMs = 500;
    // The heights at `progress` from the first set (0) to the second (1).
    static std::array<double, 4> heights(double progress);
    // Where the loop stands now: 0 before it first appears, 1 with motion off once shown.
    double progress() const { return progress_; }
    std::array<QRectF, 4> bars() const;

    QSize sizeHint() const override { return {4 * barWidth + 3 * gap, frameHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QColor color_;
    double progress_ = 0;
    QPointer<QVariantAnimation> loop_;
};

}  // namespace vt::ui

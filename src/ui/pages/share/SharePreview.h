#pragma once
// The live preview of the day's card in the share modal: the card drawn at half size in a 600 × 315
// frame, over a checkerboard while the card is transparent, with a hairline border. It draws the same
// card value the modal exports, through the card's own painting function.
#include <QWidget>
#include <vector>

#include "ui/pages/share/ShareCardView.h"

namespace vt::ui {

// Checker(): grey 10 × 10 squares at 18 % on alternate places from the top-left corner, so a clear
// picture shows as clear. Drawn by the preview under a transparent card.
struct Checker {
    static constexpr double square = 10;
    // The painted squares of a frame of `size`; those at the right and bottom edges are cut by it.
    static std::vector<QRectF> squares(QSizeF size);
    static QColor grey();
    static void paint(QPainter& p, const QRectF& frame);
};

class SharePreview final : public QWidget {
public:
    explicit SharePreview(ShareCardView card = {}, QWidget* parent = nullptr);
    void setCard(ShareCardView card);
    const ShareCardView& card() const { return card_; }

    static constexpr double scale = 0.5;
    static QSize frameSize() { return {int(ShareCardView::width * scale), int(ShareCardView::height * scale)}; }
    // The frame's border takes the modal's theme; the card keeps its own palette.
    static void paint(QPainter& p, const QRectF& frame, const ShareCardView& card, const Theme& t);
    QSize sizeHint() const override { return frameSize(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ShareCardView card_;
};

}  // namespace vt::ui

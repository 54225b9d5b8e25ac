#pragma once
// The note that stands where a list or a row of tiles would be when there is nothing to show: a sticker
// beside a sentence inside a dashed frame. The sensors page (no fans) and the coding-agents page (an
// agent not set up, no sessions) place it with a sentence and sticker of their own. It has no ground,
// so whatever lies behind it shows through, and it takes the whole width it is offered.
#include <QWidget>

#include "ui/kit/Stickers.h"
#include "ui/kit/Theme.h"

namespace vt::ui {

class Text;

// EmptyNote(text:sticker:): the sentence wraps onto as many lines as the width asks for and is never
// cut, so a long sentence makes the note taller; the sticker stays centred against the whole text.
class EmptyNote final : public QWidget {
public:
    explicit EmptyNote(const QString& text, StickerName sticker = StickerName::search, QWidget* parent = nullptr);
    void setText(const QString& text);
    void setSticker(StickerName sticker);
    QString text() const;
    StickerName sticker() const;
    const Text* sentence() const { return text_; }

    static constexpr int padding = 14;
    static constexpr int stickerSize = 28;
    static constexpr int spacing = 12;
    // The dashed frame along the inside of `r`, in the theme's line2.
    static void paintFrame(QPainter& p, const QRectF& r, const Theme& t);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Sticker* sticker_;
    Text* text_;
};

}  // namespace vt::ui

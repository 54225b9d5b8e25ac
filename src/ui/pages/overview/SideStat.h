#pragma once
// One row of the overview's side column: a sticker, a name with its figure at the right end, and a
// detail line under them, over a hairline. The whole row is a plain button; it dims while the pointer
// is over it. Drawn in one piece so the name and the figure share their first baseline exactly.
#include <QString>
#include <optional>

#include "ui/kit/Buttons.h"
#include "ui/kit/Stickers.h"
#include "ui/kit/core/TextPainter.h"

namespace vt::ui {

// SideStat(sticker:title:value:detail:action:): the action is the `clicked` signal.
class SideStat final : public PlainButton {
    Q_OBJECT
public:
    SideStat(StickerName sticker, const QString& title, const QString& value, const QString& detail,
             QWidget* parent = nullptr);
    void setSticker(StickerName sticker);
    void setTitle(const QString& title);
    void setValue(const QString& value);
    void setDetail(const QString& detail);
    // The room above and below the content: `padding` unless the column is short of height.
    void setPadding(double padding);
    double padding() const { return padding_; }
    StickerName sticker() const { return sticker_; }
    const QString& title() const { return title_; }
    const QString& value() const { return value_; }
    const QString& detail() const { return detail_; }

    static constexpr double hoverOpacity = 0.75;
    static constexpr double standardPadding = 10;
    static constexpr double leastPadding = 2;  // what a row keeps when the column is short
    static TextStyle titleStyle();
    static TextStyle valueStyle();
    static TextStyle detailStyle();

    struct Layout {
        QRectF sticker;
        QRectF title;   // may be narrower than the title: it is then cut
        QRectF value;
        QRectF detail;  // the width of the row after the sticker; a longer detail is cut
        double height;  // of the whole row, padding included
    };
    static Layout layout(const QString& title, const QString& value, double width,
                         double padding = standardPadding);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Without a sticker, its square is left as it is (a paint that does not reach it).
    static void paint(QPainter& p, const QRectF& r, const Layout& l, std::optional<StickerName> sticker,
                      const QString& title, const QString& value, const QString& detail, bool hovered,
                      const Theme& t);
    // Asks for the texts' part of the row alone.
    void updateTexts();
    // Laying out the texts is most of a paint: it is kept until the texts, the padding or the width change.
    const Layout& laidOut(double width) const;

    StickerName sticker_;
    QString title_;
    QString value_;
    QString detail_;
    double padding_ = standardPadding;
    mutable std::optional<Layout> layout_;
    mutable double layoutWidth_ = -1;
};

}  // namespace vt::ui

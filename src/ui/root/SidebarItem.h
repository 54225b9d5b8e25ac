#pragma once
// One row of the sidebar: the page's sticker, its title and, at the right, a count or a reading, which
// becomes a coral badge when it asks for attention. The whole rectangle is the button. A selected row
// sits on the selection ground and draws its sticker in the other palette so its lines stand out there.
#include <optional>

#include "ui/kit/Buttons.h"
#include "ui/kit/Stickers.h"
#include "ui/kit/core/CachedText.h"
#include "ui/kit/core/TextPainter.h"

namespace vt::ui {

class SidebarItem final : public PlainButton {
    Q_OBJECT
public:
    SidebarItem(const QString& title, StickerName sticker, QWidget* parent = nullptr);
    void setSelected(bool selected);
    void setValue(std::optional<QString> value);
    void setHighlight(bool highlight);
    bool isSelected() const { return selected_; }
    const QString& title() const { return title_; }
    StickerName sticker() const { return sticker_; }
    const std::optional<QString>& value() const { return value_; }
    bool highlight() const { return highlight_; }

    static constexpr double stickerSize = 19;
    static constexpr double spacing = 10;
    static constexpr double insetX = 10, insetY = 5.5;
    static constexpr double badgeInsetX = 5, badgeInsetY = 1;

    static TextStyle titleStyle();
    static TextStyle valueStyle();
    // The row's ground: selection, else hover, else none.
    static std::optional<QColor> ground(bool selected, bool hovered, const Theme& t);
    struct ValueLook {
        QColor text;
        std::optional<QColor> ground;  // the badge's; absent: none
    };
    static ValueLook valueLook(bool selected, bool highlight, const Theme& t);
    struct Layout {
        QRectF sticker;
        QRectF title;
        std::optional<QRectF> value;  // the value's box, the badge's insets included
    };
    static Layout layout(const QRectF& r, const QString& title, const std::optional<QString>& value, bool highlight);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // The layout for the row's present size, value and badge, measured again only when one changed.
    const Layout& laidOut() const;
    static Layout layout(const QRectF& r, QSizeF titleSize, const std::optional<QString>& value, bool highlight);
    QSizeF titleSize() const;  // the title never changes: it is measured once

    QString title_;
    StickerName sticker_;
    std::optional<QString> value_;
    bool selected_ = false;
    bool highlight_ = false;
    struct Measured {
        QRectF rect;
        std::optional<QString> value;
        bool highlight;
        Layout layout;
    };
    mutable std::optional<Measured> measured_;
    mutable std::optional<QSizeF> titleSize_;
    CachedText titleText_, valueText_;
};

}  // namespace vt::ui

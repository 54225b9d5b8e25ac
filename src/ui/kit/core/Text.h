#pragma once
// A run of text shown verbatim: the kit's font, tracking, line limit, minimum scale and alignment.
// Its colour is fixed, a role of the theme in force (read when painting, so it follows theme changes),
// or inherited (the nearest foreground set above it, else the theme's ink).
#include <QWidget>
#include <optional>
#include <utility>

#include "ui/kit/Theme.h"
#include "ui/kit/core/TextPainter.h"

namespace vt::ui {

class Text : public QWidget {
public:
    Text(const QString& text, TextStyle style, QWidget* parent = nullptr);
    void setText(const QString& text);
    void setStyle(const TextStyle& style);
    // A fixed colour; absent means inherited.
    void setColor(std::optional<QColor> c);
    // A role of the theme, e.g. &Theme::ink2; null means inherited. Replaces a fixed colour.
    using Role = QColor (Theme::*)() const;
    void setRole(Role role);
    const QString& text() const { return text_; }
    const TextStyle& style() const { return style_; }
    QColor effectiveColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    // Whether the layout around the text would place it differently after its text changed from one
    // with these hints: a size it ignores does not count.
    bool needsLayout(QSize hintBefore, QSize minimumBefore) const;

    QString text_;
    mutable std::optional<QSize> hint_;  // the size hint of text_ in style_, laid out once
    mutable std::optional<std::pair<int, int>> heightAt_;  // the last width asked for and its height
    TextStyle style_;
    std::optional<QColor> color_;
    Role role_ = nullptr;
};

}  // namespace vt::ui

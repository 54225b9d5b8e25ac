#pragma once
// Text a person may select with the mouse and copy (a command to paste, a path to type elsewhere). The
// kit's Text is painted and cannot be selected, so this one is Qt's read-only text view holding plain
// text (markup in a path is shown as it is), without a frame, ground or scroll bars, in a theme role's
// colour that follows a theme change. It wraps at word boundaries and, for a long path, anywhere, and
// is as tall as its lines (up to a limit).
#include <QTextEdit>

#include "ui/kit/core/Text.h"

namespace vt::ui {

class SelectableText final : public QTextEdit {
public:
    // `role` null: the theme's ink. `maxLines` 0: as many lines as the text needs.
    SelectableText(const QString& text, const QFont& font, Text::Role role = nullptr, int maxLines = 0,
                   QWidget* parent = nullptr);
    QString text() const { return toPlainText(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void applyTheme();
    Text::Role role_;
    int maxLines_;
};

}  // namespace vt::ui

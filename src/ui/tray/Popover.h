#pragma once
// The one popover of the tray items: a frameless popup window that holds the panel, opened under the
// clicked item (over it where the tray sits at the bottom of the screen) and kept on the screen. Like
// any popup it closes on a click outside it or on Escape; the click that closes it is not handed on,
// so a click on a tray item while it is open only closes it.
#include <QRect>
#include <QWidget>

namespace vt::ui {

class Popover final : public QWidget {
    Q_OBJECT
public:
    explicit Popover(QWidget* parent = nullptr);
    // Replaces what the popover shows (the old content is deleted); null leaves it empty.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // Shows the popover by `anchor`, in global coordinates: the item's geometry, or a point where the
    // tray gives none. While shown, a change of the content's size keeps it by the same anchor.
    void showAt(const QRect& anchor);

    // Where a popover of `size` goes for `anchor` on a screen whose free area is `screen`: centred
    // under the anchor, else above it, moved sideways and up or down as far as it takes to stay inside.
    static QPoint place(const QRect& anchor, QSize size, const QRect& screen);

Q_SIGNALS:
    // After every closing, whatever closed it.
    void closed();

protected:
    void paintEvent(QPaintEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool event(QEvent* e) override;

private:
    void reposition();
    QWidget* content_ = nullptr;
    QRect anchor_;
};

}  // namespace vt::ui

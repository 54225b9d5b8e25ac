#pragma once
// The card of one raised alert: its age, its title and its detail on peach. The overview's side column
// shows the newest alert with it, and the tray panel shows the alert it has chosen; each decides which
// alert and for how long, and what a tap does.
#include <QWidget>

#include "alerts/AlertEvent.h"
#include "base/Clock.h"

namespace vt::ui {

class Lab;
class Text;

// AlertCard(alert:): as wide as it is offered, as tall as the title needs (the title is never cut; the
// detail stops after three lines, and gives up lines, down to none, when the card is offered less).
// The age is worked out from `now` each time the alert is set, so the owner passes its clock's time
// whenever it refreshes.
class AlertCard final : public QWidget {
    Q_OBJECT
public:
    AlertCard(const AlertEvent& alert, Date now, QWidget* parent = nullptr);
    void setAlert(const AlertEvent& alert, Date now);
    const AlertEvent& alert() const { return alert_; }
    const Lab* caption() const { return caption_; }
    const Text* titleText() const { return title_; }
    const Text* detailText() const { return detail_; }
    // How many lines of the detail the card's present height lets it draw.
    int detailLinesShown() const;
    // The height the detail would take, up to its limit of lines, in a card `width` wide, with the gap
    // above it: what the card grows by when it is given every line; 0 without a detail.
    int detailWanted(int width) const;

    // "Alert · 5 min ago" (the caption upper-cases it when drawn).
    static QString captionText(const AlertEvent& alert, Date now);
    static constexpr int padding = 12;
    static constexpr int detailLines = 3;

signals:
    // One tap anywhere on the card. The card does nothing with it itself.
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void holdTitle();

    AlertEvent alert_;
    Lab* caption_;
    Text* title_;
    Text* detail_;
    bool pressed_ = false;
};

}  // namespace vt::ui

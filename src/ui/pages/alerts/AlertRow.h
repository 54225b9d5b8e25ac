#pragma once
// One kept alert in the alerts page's history: the metric's sticker, the kind's chip on the metric's
// pastel, the title and detail, and an actions line with the time and what the person can do about it:
// open the metric's page, ask to quit the app (only while it runs and may be quit), or mute it for the
// rest of the day. Nothing quits from here: Quit only opens the confirmation.
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "alerts/AlertEvent.h"
#include "records/AppUsage.h"
#include "ui/kit/Theme.h"
#include "ui/kit/core/TextPainter.h"

namespace vt {
class Model;
}

namespace vt::ui {

class FlatButton;
class Hairline;
class Sticker;
class Text;

// The kind's name upper-cased in a small mono chip on a pastel, with the edge colour's border.
class KindChip final : public QWidget {
public:
    explicit KindChip(const QString& text, QColor fill, QWidget* parent = nullptr);
    void setText(const QString& text);
    void setFill(QColor fill);
    const QString& text() const { return text_; }
    QColor fill() const { return fill_; }

    static TextStyle style();
    static QSize sizeFor(const QString& text);
    static void paint(QPainter& p, const QRectF& r, const QString& text, QColor fill, const Theme& t);
    QSize sizeHint() const override { return sizeFor(text_); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor fill_;
};

class AlertRow final : public QWidget {
public:
    AlertRow(Model& model, const AlertEvent& alert, QWidget* parent = nullptr);
    // Shows `alert` and chooses its actions again from the model's newest sample.
    void setAlert(const AlertEvent& alert);
    const AlertEvent& alert() const { return alert_; }

    // What the actions line offers for an alert, given the apps of the sample shown and whether an
    // app may be quit. Machine-wide alerts (no app) only open their metric.
    struct Actions {
        QString open;                     // "Open <Metric>"
        std::optional<QString> quit;      // "Quit <app>…"
        std::optional<AppUsage> quitApp;  // the app the quit asks about, as it is in that sample
        std::optional<QString> mute;      // "Mute <app> today"
    };
    static Actions actions(const AlertEvent& alert, const std::vector<AppUsage>& apps,
                           const std::function<bool(const AppUsage&)>& canQuit);

    static constexpr int chipColumn = 128;

    const KindChip* chip() const { return chip_; }
    const Text* titleText() const { return title_; }
    const Text* detailText() const { return detail_; }
    const Text* timeText() const { return time_; }
    FlatButton* openButton() const { return open_; }
    FlatButton* quitButton() const { return quit_; }
    FlatButton* muteButton() const { return mute_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    Model& model;
    AlertEvent alert_;
    std::optional<AppUsage> quitApp_;
    Hairline* rule_;
    Sticker* sticker_;
    KindChip* chip_;
    Text* title_;
    Text* detail_;
    Text* time_;
    FlatButton* open_;
    FlatButton* quit_;
    FlatButton* mute_;
};

}  // namespace vt::ui

#pragma once
// The share modal: the day as a picture to copy or save. Each time it is shown it asks the history for
// the day's CPU, memory and busiest apps and previews the card at half size as the answers land; the
// card is rendered at full size only when the person copies or saves it. It closes by clearing the
// model's shareOpen, which is what the window watches; `dismissed` follows for whoever holds it.
//
// Escape belongs to the modal scrim the window puts it in (its dismissal clears shareOpen too, as Cancel
// does); Return saves.
#include <QByteArray>
#include <QFileDialog>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "history/AppHistory.h"
#include "history/HistoryPoint.h"
#include "ui/pages/common/SyncLater.h"
#include "ui/pages/share/CardStyle.h"
#include "ui/pages/share/ShareCardView.h"

namespace vt {
class Model;
}

namespace vt::ui {

class FlatButton;
class Segmented;
class SharePreview;

class ShareModal final : public QWidget {
    Q_OBJECT
public:
    using CardStyle = ui::CardStyle;

    explicit ShareModal(Model& model, QWidget* parent = nullptr);

    static constexpr int width = 644;

    CardStyle style() const { return style_; }
    void setStyle(CardStyle style);
    // The card of the current state; the preview and the exported picture are both drawn from it.
    ShareCardView card() const;
    // Asks the history for the day's figures; each answer lands on the main thread, and is dropped
    // once the modal is gone.
    void load();
    // The card at one pixel per point; null when it cannot be drawn.
    QImage render() const;
    // Puts the picture on the clipboard, closes the modal and says so.
    void copy();
    // Asks where to save the picture, proposing fileName(today).
    void save();

    // "Vantory " and the day as "EEE d MMM" in the user's locale, ".png".
    static QString fileName(Date day);
    // Writes `data` to `path` whole or not at all: a failed write leaves any earlier file as it was
    // and no half-written one. Answers the reason when it could not.
    static std::optional<QString> writeFile(const QString& path, const QByteArray& data);

    // The save dialog while it is open.
    QFileDialog* saveDialog() const { return dialog_; }
    Segmented* stylePicker() const { return picker_; }
    SharePreview* preview() const { return preview_; }
    FlatButton* cancelButton() const { return cancel_; }
    FlatButton* copyButton() const { return copy_; }
    FlatButton* saveButton() const { return save_; }

Q_SIGNALS:
    void dismissed();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void dismiss();
    void sync();

    Model& model;
    CardStyle style_ = CardStyle::night;
    std::optional<double> cpuAvg_;
    std::optional<double> memPeak_;
    std::vector<AppHistory> topApps_;
    std::vector<std::optional<HistoryPoint>> cpuDay_;
    bool loaded_ = false;
    SyncLater later_{this, [this] { sync(); }};

    Segmented* picker_;
    SharePreview* preview_;
    FlatButton* cancel_;
    FlatButton* copy_;
    FlatButton* save_;
    QPointer<QFileDialog> dialog_;
};

}  // namespace vt::ui

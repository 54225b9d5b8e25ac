#pragma once
// The confirmation every quit of an app and every end of a coding-agent session waits for: what will
// end, the processes that go with it and those of it that stay running (worked out again from each new
// sample with the quit's own reach, so they follow the machine while the person reads and are what a
// confirmed quit signals), and three answers. Nothing quits without the person's answer here:
// Cancel, a click beside the card and Escape all leave every process running; Return gives the polite
// answer, once; the forced answer has no key at all.
#include <QWidget>
#include <vector>

#include "state/QuitCard.h"
#include "state/QuitRequest.h"
#include "ui/pages/common/SyncLater.h"

namespace vt {
class Model;
}

namespace vt::ui {

class FlatButton;
class Lab;
class Stack;
class Text;

class QuitModal final : public QWidget {
public:
    QuitModal(Model& model, QuitRequest request, QWidget* parent = nullptr);

    static constexpr int width = 440;

    struct Texts {
        QString caption;  // "Quit app" / "End session"
        QString heading;  // the request's title
        QString explanation;
        QString polite;  // "Quit" / "End"
        QString force;   // "Force quit"
    };
    // `ending`: how many processes the quit ends as the card opens (the app's helpers are the others).
    static Texts texts(const QuitRequest& request, size_t ending);
    static QString note();

    // Where an affected row draws its name, the folder that tells it apart and its figures inside its
    // box `inner`, and each text as drawn there (cut where it is too wide).
    struct RowParts {
        QRectF name, folder, detail;
        QString nameShown, folderShown, detailShown;
    };
    static RowParts placeRow(const QRectF& inner, const ConfirmRow& row);

    const QuitRequest& request() const { return request_; }
    const Text* heading() const { return heading_; }
    const Text* explanation() const { return explanation_; }
    // The affected rows shown now, as (name, detail), and the folder each shows ("" for none).
    std::vector<std::pair<QString, QString>> rows() const;
    std::vector<QString> folders() const;
    // What of the target stays running, and why.
    const Text* left() const { return left_; }
    FlatButton* cancelButton() const { return cancel_; }
    FlatButton* politeButton() const { return polite_; }
    FlatButton* forceButton() const { return force_; }

    void sync();

protected:
    bool event(QEvent* e) override;

private:
    // Each answer is given once: a second Return while the modal leaves does nothing.
    void answer(bool quit, bool force);

    Model& model;
    QuitRequest request_;
    SyncLater later_{this, [this] { sync(); }};
    Lab* caption_ = nullptr;
    Text* heading_;
    Text* explanation_;
    Stack* rows_;
    Text* left_;
    Stack* leftBox_;
    FlatButton* cancel_;
    FlatButton* polite_;
    FlatButton* force_;
    bool answered_ = false;
};

}  // namespace vt::ui

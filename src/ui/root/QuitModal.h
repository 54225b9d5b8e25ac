#pragma once
// The confirmation every quit of an app and every end of a coding-agent session waits for: what will
// end, the processes that go with it (worked out again from each new sample, so they follow the
// machine while the person reads), and three answers. Nothing quits without the person's answer here:
// Cancel, a click beside the card and Escape all leave every process running; Return gives the polite
// answer, once; the forced answer has no key at all.
#include <QWidget>
#include <vector>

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
    static Texts texts(const QuitRequest& request);
    static QString note();

    const QuitRequest& request() const { return request_; }
    const Text* heading() const { return heading_; }
    const Text* explanation() const { return explanation_; }
    // The affected rows shown now, as (name, detail).
    std::vector<std::pair<QString, QString>> rows() const;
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
    FlatButton* cancel_;
    FlatButton* polite_;
    FlatButton* force_;
    bool answered_ = false;
};

}  // namespace vt::ui

#pragma once
// What an agent section's row of tiles shows in place of the usage tiles while no plan limits are known:
// the captioned note (InfoTile), the note that limits come after Claude Code's next reply (WaitingTile)
// and the card that offers to make this program Claude Code's status line (ConnectCard). Plain panels,
// each as wide as it is offered; their paragraphs wrap and are never cut.
#include <QString>
#include <QWidget>

#include "records/StatusLineState.h"

namespace vt {
class Model;
}

namespace vt::ui {

class FlatButton;
class Lab;
class Text;

// InfoTile(title:text:).
class InfoTile : public QWidget {
public:
    InfoTile(const QString& title, const QString& text, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setText(const QString& text);
    QString title() const;
    const Text* paragraph() const { return text_; }

private:
    Lab* title_;
    Text* text_;
};

// WaitingTile(): connected, no limits reported yet.
class WaitingTile final : public InfoTile {
public:
    explicit WaitingTile(QWidget* parent = nullptr);
    static const QString& sentence();
};

// ConnectCard(model:state:): its button asks the model to connect Claude Code's status line.
class ConnectCard final : public QWidget {
public:
    explicit ConnectCard(Model& model, QWidget* parent = nullptr);
    // The line about the user's own status line shows only for otherCommand.
    void setState(const StatusLineBridge::State& state);
    FlatButton* button() const { return button_; }
    const Text* ownLine() const { return own_; }
    // The card's texts top to bottom as shown (the caption as given, not upper-cased).
    QStringList texts() const;

private:
    Model& model;
    Lab* caption_;
    Text* headline_;
    Text* explanation_;
    Text* own_;
    FlatButton* button_;
    Text* note_;
};

}  // namespace vt::ui

#pragma once
// The greeting on the first launch: what the program does in three points, and two questions asked at
// once, whether to open at login and whether to raise alert notifications. Both switches start on,
// whatever the settings say; only Start writes them, and a dismissal by the scrim writes nothing.
#include <QWidget>

#include "ui/kit/Stickers.h"

namespace vt {
class Model;
}

namespace vt::ui {

class FlatButton;
class SquareSwitch;

class WelcomeModal final : public QWidget {
public:
    explicit WelcomeModal(Model& model, QWidget* parent = nullptr);

    static constexpr int width = 470;

    // One point: its sticker beside a title and a sentence that wraps.
    static QWidget* point(StickerName sticker, const QString& title, const QString& text);
    static QString tagline();

    SquareSwitch* loginSwitch() const { return login_; }
    SquareSwitch* notifySwitch() const { return notify_; }
    FlatButton* startButton() const { return start_; }

    // Open at login, then notifications, then closes, in that order.
    void start();

private:
    Model& model;
    SquareSwitch* login_;
    SquareSwitch* notify_;
    FlatButton* start_;
    bool started_ = false;
};

}  // namespace vt::ui

#pragma once
// The head of an agent section: the agent's sticker, name and version, trailing content at the right
// end, and a rule along its bottom edge.
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/kit/Stickers.h"

namespace vt::ui {

class Text;

// SectionHead(title:sticker:note:trailing:).
class SectionHead final : public QWidget {
public:
    SectionHead(const QString& title, StickerName sticker, QWidget* trailing = nullptr, QWidget* parent = nullptr);
    void setNote(std::optional<QString> note);
    const Text* titleText() const { return title_; }
    // The version note; hidden while there is none.
    const Text* noteText() const { return note_; }
    QWidget* trailing() const { return trailing_; }

private:
    Text* title_;
    Text* note_;
    QWidget* trailing_;
};

}  // namespace vt::ui

#pragma once
// The box that holds a command to paste into a terminal: the command in mono, selectable, on the well
// with a hairline border, as wide as it is offered.
#include <QWidget>

namespace vt::ui {

class SelectableText;

class CommandBox final : public QWidget {
public:
    explicit CommandBox(const QString& command, QWidget* parent = nullptr);
    QString command() const;
    const SelectableText* text() const { return text_; }

    static constexpr int padding = 8;
    static constexpr int maxLines = 2;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SelectableText* text_;
};

}  // namespace vt::ui

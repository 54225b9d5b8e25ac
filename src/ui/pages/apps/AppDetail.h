#pragma once
// What opens under an app's row: its disk, network and GPU figures in one strip, a button that shows the
// app's desktop entry in the file manager (only where the app has one), the quit button, and its
// busiest processes of the newest sample, twelve at most with a line for the rest. Quitting only asks
// for the person's confirmation; nothing quits from here.
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "records/AppUsage.h"
#include "records/ProcessSample.h"
#include "state/Quitting.h"

namespace vt {
class Model;
}

namespace vt::ui {

class FlatButton;
class Stack;
class Text;

class AppDetail final : public QWidget {
public:
    using Reveal = std::function<void(const std::string& path)>;
    // `reveal` shows a path in the file manager.
    AppDetail(Model& model, const AppUsage& app, Reveal reveal, QWidget* parent = nullptr);
    // The newest figures of the app; the processes are asked of the state again.
    void setApp(const AppUsage& app);

    static constexpr size_t shownProcesses = 12;
    // "and 28 more" for 40 processes; empty for twelve or fewer.
    static QString moreText(size_t count);
    static QString diskText(const AppUsage& app);
    static QString networkText(const AppUsage& app);
    // The app's share of the GPU; a dash on a computer without one.
    static QString gpuText(const AppUsage& app, bool gpuPresent);
    static QString quitLabel(const AppUsage& app);
    // What the quit button says when the pointer rests on it: why it cannot quit the app; empty when it can.
    static QString quitHelp(const std::optional<QuitRefusal>& refusal);

    FlatButton* revealButton() const { return reveal_; }
    FlatButton* quitButton() const { return quit_; }
    const Text* moreLine() const { return more_; }
    // The pids of the process rows, top to bottom.
    std::vector<int32_t> shownPids() const;
    QWidget* processList() const { return list_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Model& model;
    AppUsage app_;
    Reveal revealPath_;
    Text* disk_;
    Text* network_;
    Text* gpu_;
    FlatButton* reveal_;
    FlatButton* quit_;
    QWidget* list_;
    Stack* rows_;
    Text* more_;
};

}  // namespace vt::ui

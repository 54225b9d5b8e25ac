#pragma once
// The alerts page: the kept alerts, newest first (the first hundred of them), with a way to clear
// them, beside the switches that choose which kinds of alert are raised at all and whether each new
// one is also posted as a notification. It keeps nothing of its own: it shows the model and writes
// the person's choices back to it.
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "alerts/AlertEvent.h"
#include "ui/kit/core/ListSync.h"
#include "ui/pages/common/SyncLater.h"

namespace vt {
class Model;
}

namespace vt::ui {

class AlertRow;
class FlatButton;
class PageHeader;
class SquareSwitch;
class Stack;
class Text;

class AlertsPage final : public QWidget {
public:
    explicit AlertsPage(Model& model, QWidget* parent = nullptr);
    ~AlertsPage() override;

    // "0 alerts kept", "1 alert kept", "37 alerts kept".
    static QString eyebrow(size_t count);
    static constexpr size_t shownRows = 100;
    static constexpr int settingsWidth = 340;

    const PageHeader* header() const { return header_; }
    FlatButton* clearButton() const { return clear_; }
    const QWidget* emptyNote() const { return empty_; }
    // The history's rows, top to bottom.
    std::vector<AlertRow*> rows() const;
    SquareSwitch* kindSwitch(AlertEvent::Kind kind) const { return kindSwitches_.at(kind); }
    // The row of a kind's switch, shown where that kind can be raised on this computer.
    const QWidget* kindRow(AlertEvent::Kind kind) const { return kindRows_.at(kind); }
    SquareSwitch* notifySwitch() const { return notify_; }

private:
    void sync();

    Model& model;
    SyncLater later_{this, [this] { sync(); }};
    PageHeader* header_;
    FlatButton* clear_;
    QWidget* empty_;
    Stack* history_;
    std::unique_ptr<ListSync<std::string, AlertRow>> rows_;
    std::vector<AlertRow*> shown_;
    std::map<AlertEvent::Kind, SquareSwitch*> kindSwitches_;
    std::map<AlertEvent::Kind, QWidget*> kindRows_;
    SquareSwitch* notify_;
};

}  // namespace vt::ui

#pragma once
// The settings page: every setting of the program in two columns of titled panels. Left: how it looks,
// the tray items, how the app starts and how often it samples. Right: the history (how long it lasts,
// how large it is, where it lies, erasing it), agent access with the command that registers it, the
// update driver's status with its one button, and the version. It stores nothing itself: each control
// writes the application state, which stores and applies the value. What it holds of its own (a shorter
// retention or an erase that waits for a confirmation, the just-copied flag) lives only while the page
// is shown, so leaving the page drops a waiting confirmation without applying it.
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/Metric.h"
#include "state/Appearance.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/core/ListSync.h"
#include "ui/pages/common/SyncLater.h"

namespace vt {
class Model;
class Updates;
}  // namespace vt

namespace vt::ui {

class CommandBox;
class MenuItemRow;
class PageHeader;
class SelectableText;
class Stack;
class Text;

class SettingsPage final : public QWidget {
public:
    // Over the application's one update driver.
    explicit SettingsPage(Model& model, QWidget* parent = nullptr);
    SettingsPage(Model& model, Updates& updates, QWidget* parent = nullptr);
    ~SettingsPage() override;

    // Outside effects, replaceable for tests: showing a file in the file manager, opening a web address,
    // and running a task on the main thread some milliseconds from now.
    using Open = std::function<void(const std::string&)>;
    using After = std::function<void(int ms, std::function<void()> task)>;
    void setReveal(Open reveal) { reveal_ = std::move(reveal); }
    void setOpenLink(Open open) { openLink_ = std::move(open); }
    void setAfter(After after) { after_ = std::move(after); }

    static constexpr int copiedMs = 1500;
    // "1 s", "2 s", "5 s": the whole number of seconds.
    static QString intervalLabel(double seconds);

    // What a test drives and reads.
    const PageHeader* header() const { return header_; }
    Segmented* appearance() const { return appearance_->widget(); }
    Segmented* temperature() const { return temperature_->widget(); }
    Segmented* networkUnits() const { return bits_->widget(); }
    std::vector<MenuItemRow*> menuRows() const { return menuShown_; }
    SquareSwitch* openAtLogin() const { return login_; }
    SquareSwitch* taskBar() const { return dock_; }
    Segmented* interval() const { return interval_->widget(); }
    Segmented* retention() const { return retention_->widget(); }
    const QWidget* retentionConfirmation() const { return pendingRow_; }
    const Text* retentionWarning() const { return pendingText_; }
    FlatButton* keepIt() const { return keep_; }
    FlatButton* deleteOlder() const { return delete_; }
    std::optional<int64_t> pendingRetention() const { return pendingRetention_; }
    bool askingErase() const { return askingErase_; }
    bool copied() const { return copied_; }
    const SettingRow* historyRow() const { return historyRow_; }
    const Text* historySize() const { return size_; }
    FlatButton* revealButton() const { return revealButton_; }
    FlatButton* eraseButton() const { return erase_; }
    const QWidget* eraseConfirmation() const { return eraseAsk_; }
    FlatButton* cancelErase() const { return cancel_; }
    FlatButton* confirmErase() const { return confirmErase_; }
    SquareSwitch* agentAccess() const { return mcp_; }
    const SettingRow* agentRow() const { return agentRow_; }
    const QWidget* agentDetails() const { return agentDetails_; }
    const CommandBox* command() const { return command_; }
    FlatButton* copyButton() const { return copy_; }
    const SelectableText* otherApps() const { return otherApps_; }
    const SettingRow* updatesRow() const { return updatesRow_; }
    FlatButton* updatesButton() const { return updatesButton_; }
    const SettingRow* aboutRow() const { return aboutRow_; }
    FlatButton* websiteButton() const { return website_; }

private:
    QWidget* section(const QString& title, Stack* content);
    QWidget* buildLook();
    QWidget* buildMenuBar();
    QWidget* buildApp();
    QWidget* buildHistory();
    QWidget* buildAgents();
    QWidget* buildUpdates();
    QWidget* buildAbout();
    void chooseRetention(int64_t days);
    void copyCommand();
    void sync();
    void syncMenuItems();
    void syncHistory();
    void syncAgents();
    void syncUpdates();

    Model& model;
    Updates& updates;
    Open reveal_;
    Open openLink_;
    After after_;
    SyncLater later_{this, [this] { sync(); }};

    // The page's own state.
    std::optional<int64_t> pendingRetention_;
    bool askingErase_ = false;
    bool copied_ = false;

    PageHeader* header_ = nullptr;
    std::unique_ptr<SegmentedPicker<Appearance>> appearance_;
    std::unique_ptr<SegmentedPicker<bool>> temperature_;
    std::unique_ptr<SegmentedPicker<bool>> bits_;
    Stack* menuList_ = nullptr;
    // Rows by metric and by how often that metric came before in the list (a stored list may repeat one).
    std::unique_ptr<ListSync<std::pair<Metric, int>, MenuItemRow>> menuRows_;
    std::vector<MenuItemRow*> menuShown_;
    SquareSwitch* login_ = nullptr;
    SquareSwitch* dock_ = nullptr;
    std::unique_ptr<SegmentedPicker<double>> interval_;
    std::unique_ptr<SegmentedPicker<int64_t>> retention_;
    QWidget* pendingRow_ = nullptr;
    Text* pendingText_ = nullptr;
    FlatButton* keep_ = nullptr;
    FlatButton* delete_ = nullptr;
    SettingRow* historyRow_ = nullptr;
    Text* size_ = nullptr;
    FlatButton* revealButton_ = nullptr;
    FlatButton* erase_ = nullptr;
    QWidget* eraseAsk_ = nullptr;
    FlatButton* cancel_ = nullptr;
    FlatButton* confirmErase_ = nullptr;
    SquareSwitch* mcp_ = nullptr;
    SettingRow* agentRow_ = nullptr;
    QWidget* agentDetails_ = nullptr;
    CommandBox* command_ = nullptr;
    FlatButton* copy_ = nullptr;
    SelectableText* otherApps_ = nullptr;
    SettingRow* updatesRow_ = nullptr;
    FlatButton* updatesButton_ = nullptr;
    SettingRow* aboutRow_ = nullptr;
    FlatButton* website_ = nullptr;
};

}  // namespace vt::ui

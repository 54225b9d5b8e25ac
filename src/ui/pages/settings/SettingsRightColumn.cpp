// The right column of the settings page: History, AI agents (MCP), Updates and About, with the page's
// own state behind the retention and erase confirmations and the Copy button.
#include <QClipboard>
#include <QGuiApplication>

#include "base/BuildInfo.h"
#include "base/PlatformWords.h"
#include "control/MCP.h"
#include "fmt/Fmt.h"
#include "state/Model.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Labels.h"
#include "ui/kit/core/Flow.h"
#include "ui/kit/core/Stack.h"
#include "ui/kit/core/Text.h"
#include "ui/pages/settings/CommandBox.h"
#include "ui/pages/settings/Retention.h"
#include "ui/pages/settings/SelectableText.h"
#include "ui/pages/settings/SettingsPage.h"
#include "updates/Updates.h"

namespace vt::ui {

namespace {

// Built from pointer and length, since a string_view need not end in a zero byte.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The colour is passed as a member of Theme, not as a colour value, so callers name a role such as
// &Theme::dangerText and the text object resolves it.
Text* line(const QString& text, double size, Text::Role role, int lineLimit = 1) {
    TextStyle s;
    s.font = Font::ui(size);
    s.lineLimit = lineLimit;
    s.align = Qt::AlignLeft | Qt::AlignVCenter;
    auto* t = new Text(text, s);
    t->setRole(role);
    return t;
}

QString agentNote() {
    return QStringLiteral("Claude Code, Codex and Cursor can ask what's slowing the %1. Quitting always asks you here "
                          "first.")
        .arg(q(platform::computer));
}

// An empty start means there is no first day to name, so the note says that recording begins now.
// buildHistory() uses that form as a placeholder until syncHistory() writes the model's real
// start.
QString historyNote(const std::optional<Date>& start) {
    const QString never = QStringLiteral("Never leaves this %1.").arg(q(platform::computer));
    if (!start) return QStringLiteral("Starts now. ") + never;
    return QStringLiteral("Since %1. ").arg(QString::fromStdString(Fmt::dayOnly(*start))) + never;
}

}  // namespace

// --- History ---

QWidget* SettingsPage::buildHistory() {
    // Built with no selection. syncHistory() sets it from the stored days and any waiting choice,
    // so the picker never decides by itself what is selected.
    retention_ = std::make_unique<SegmentedPicker<int64_t>>(
        std::vector<int64_t>(retention::options.begin(), retention::options.end()), std::nullopt,
        [](const int64_t& days) { return retention::label(days); });
    // A click goes through chooseRetention() and not straight to the model, because a choice that
    // would delete records may first have to wait for the Delete button.
    retention_->onChosen([this](const int64_t& days) { chooseRetention(days); });
    auto* keep = new SettingRow(QStringLiteral("Keep history for"),
                                QStringLiteral("Per minute for a week, then per hour."), retention_->widget());

    // The confirmation of a shorter retention, shown only while one waits.
    pendingText_ = line(QString(), 12, &Theme::dangerText, 0);
    keep_ = new FlatButton(QStringLiteral("Keep it"), FlatButton::Kind::secondary, true);
    delete_ = new FlatButton(QStringLiteral("Delete"), FlatButton::Kind::danger, true);
    auto* pending = hstack(8, Qt::AlignVCenter);
    pending->fill(pendingText_, 1)->spacer()->add(keep_)->add(delete_);
    pending->padding(0, 0, 0, 10);
    pendingRow_ = pending;
    // Dropping the waiting value is all that is needed: the model was never told about it, so the
    // stored retention still holds and the sync brings the controls back in line with it.
    connect(keep_, &QAbstractButton::clicked, this, [this] {
        pendingRetention_.reset();
        sync();
    });
    connect(delete_, &QAbstractButton::clicked, this, [this] {
        // Reading an empty optional is undefined behaviour, so a click that arrives with nothing
        // waiting ends here.
        if (!pendingRetention_) return;
        // Copied out first, so the value handed to the model does not depend on the optional that
        // is emptied just after.
        const int64_t days = *pendingRetention_;
        model.setRetentionDays(days);
        pendingRetention_.reset();
        sync();
    });

    size_ = new Num(QString(), 12);
    historyRow_ = new SettingRow(QStringLiteral("On this %1").arg(q(platform::computer)), historyNote(std::nullopt), size_);

    // Show in the file manager, then erase or its confirmation.
    revealButton_ = new FlatButton(QStringLiteral("Show in %1").arg(q(platform::fileManager)));
    // Both the callback and the path are looked up at the click, so a callback replaced through
    // setReveal() after the page was built is the one that runs.
    connect(revealButton_, &QAbstractButton::clicked, this, [this] { reveal_(model.history().path()); });
    erase_ = new FlatButton(QStringLiteral("Erase history\u2026"));
    // Only raises the flag that swaps this button for the question. The history is untouched until
    // confirmErase_ is clicked.
    connect(erase_, &QAbstractButton::clicked, this, [this] {
        askingErase_ = true;
        sync();
    });
    cancel_ = new FlatButton(QStringLiteral("Cancel"));
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        askingErase_ = false;
        sync();
    });
    confirmErase_ = new FlatButton(QStringLiteral("Erase"), FlatButton::Kind::danger);
    // The one place on this page that erases. The erase is requested before the flag drops and the
    // page syncs, so the sync reads the model after that call.
    connect(confirmErase_, &QAbstractButton::clicked, this, [this] {
        model.eraseHistory();
        askingErase_ = false;
        sync();
    });
    auto* ask = hstack(8, Qt::AlignVCenter);
    ask->fill(line(QStringLiteral("Erase all history?"), 12, &Theme::dangerText, 0), 1)->add(cancel_)->add(confirmErase_);
    eraseAsk_ = ask;
    // The erase side keeps to the right; when the column is too narrow for both sides (the file
    // manager's name is long here) it goes to a line of its own rather than cutting a label.
    auto* buttons = new QWidget;
    buttons->setAttribute(Qt::WA_TranslucentBackground);
    auto* buttonsFlow = new FlowLayout(8, 8, buttons);
    buttonsFlow->setContentsMargins(0, 10, 0, 10);
    // Both erase_ and eraseAsk_ belong to the flow, but syncHistory() shows exactly one of them at
    // a time, so they take turns in the same place.
    buttonsFlow->add(revealButton_);
    buttonsFlow->add(erase_, Qt::AlignRight);
    buttonsFlow->add(eraseAsk_, Qt::AlignRight);

    auto* content = vstack(0, Qt::AlignLeft);
    // The warning row sits directly under the retention picker it belongs to, above the first
    // rule.
    content->fill(keep)->fill(pendingRow_)->fill(new Hairline)->fill(historyRow_)->fill(new Hairline)->fill(buttons);
    return section(QStringLiteral("History"), content);
}

// Hands the stored days, the waiting days and the clicked days to retention::choose(), which
// answers with what should wait now and, optionally, what to store now. The waiting value is
// replaced before the model is written, so a sync set off by that write already sees the new
// state.
void SettingsPage::chooseRetention(int64_t days) {
    const retention::Outcome next = retention::choose(model.retentionDays(), pendingRetention_, days);
    pendingRetention_ = next.pending;
    if (next.apply) model.setRetentionDays(*next.apply);
    // Needed even when nothing was stored: a choice that now waits, or one that was dropped,
    // changes the picker and the warning row.
    sync();
}

// Derives every control of the section from the model and the page's two confirmation states. It
// changes neither, so it can run at any time and any number of times.
void SettingsPage::syncHistory() {
    retention_->setSelection(retention::shown(model.retentionDays(), pendingRetention_));
    pendingRow_->setVisible(pendingRetention_.has_value());
    // Written only while a value waits. Otherwise the old wording stays in the row, which the line
    // above has just hidden.
    if (pendingRetention_) pendingText_->setText(retention::warning(*pendingRetention_));
    historyRow_->setNote(historyNote(model.historyStart()));
    size_->setText(QString::fromStdString(Fmt::bytes(model.historySize())));
    erase_->setVisible(!askingErase_);
    eraseAsk_->setVisible(askingErase_);
}

void SettingsPage::syncAgents() {
    mcp_->setOn(model.mcpEnabled());
    // Switched on but not listening: the row says why instead of what agents could do.
    const std::optional<std::string>& trouble = model.agentAccessTrouble();
    // The trouble text counts only while access is on. With the switch off, a reason that is still
    // set is passed over and the usual note is shown.
    agentRow_->setNote(model.mcpEnabled() && trouble ? QString::fromStdString(*trouble) : agentNote());
    agentDetails_->setVisible(model.mcpEnabled());
    copy_->setLabel(copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy"));
}

// --- AI agents ---

QWidget* SettingsPage::buildAgents() {
    mcp_ = new SquareSwitch;
    // The switch writes the model only. The note and the details below it follow in syncAgents(),
    // which reads the setting back from the model.
    connect(mcp_, &SquareSwitch::toggled, this, [this](bool on) { model.setMcpEnabled(on); });
    auto* access = new SettingRow(QStringLiteral("Let AI agents read Vantory"), agentNote(), mcp_);
    agentRow_ = access;

    // The command is quoted for a shell, so a path with spaces or quotes still pastes as one argument.
    command_ = new CommandBox(QString::fromStdString(MCP::claudeCommand()));
    copy_ = new FlatButton(QStringLiteral("Copy"));
    connect(copy_, &QAbstractButton::clicked, this, [this] { copyCommand(); });
    auto* commandRow = hstack(8, Qt::AlignVCenter);
    commandRow->fill(command_, 1)->add(copy_);
    otherApps_ = new SelectableText(
        QStringLiteral("Other apps: run %1 with the argument --mcp.").arg(QString::fromStdString(Fmt::isolated(MCP::binaryPath()))),
        Font::ui(11.5), &Theme::ink3);
    auto* details = vstack(8, Qt::AlignLeft);
    details->add(line(QStringLiteral("Add it to Claude Code:"), 12, &Theme::ink2))->fill(commandRow)->fill(otherApps_);
    details->padding(0, 10, 0, 10);
    // The rule shares a stack with the details, so hiding agentDetails_ takes the rule away too
    // and leaves no stray line under the switch.
    auto* withRule = vstack(0, Qt::AlignLeft);
    withRule->fill(new Hairline)->fill(details);
    agentDetails_ = withRule;

    auto* content = vstack(0, Qt::AlignLeft);
    content->fill(access)->fill(agentDetails_);
    return section(QStringLiteral("AI agents (MCP)"), content);
}

void SettingsPage::copyCommand() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // Taken from the box rather than built again, so the copied text is the command the box holds.
    clipboard->setText(command_->command());
    copied_ = true;
    sync();
    // Each click times its own reset and none is cancelled: the label turns back 1.5 s after the first.
    after_(copiedMs, [this] {
        // Clicks at 0 and 1000 ms bring resets at 1500 and 2500 ms. The later one finds the flag
        // already down and changes nothing.
        copied_ = false;
        sync();
    });
}

// --- Updates ---

QWidget* SettingsPage::buildUpdates() {
    updatesButton_ = new FlatButton(QStringLiteral("Check now"));
    connect(updatesButton_, &QAbstractButton::clicked, this, [this] {
        // Decided at the click by the same test that picks the label in syncUpdates(), so it
        // follows the driver's present state and not the wording on the button.
        if (updates.available())
            updates.install();
        else
            updates.check();
    });
    // Starts without a note; syncUpdates() supplies one when the driver has something to add.
    updatesRow_ = new SettingRow(updates.statusTitle(), std::nullopt, updatesButton_);
    auto* content = vstack(0, Qt::AlignLeft);
    content->fill(updatesRow_);
    return section(QStringLiteral("Updates"), content);
}

void SettingsPage::syncUpdates() {
    updatesRow_->setTitle(updates.statusTitle());
    const QString note = updates.statusNote();
    // An empty string is turned into no note at all, so the row is told that there is none instead
    // of being given a blank one.
    updatesRow_->setNote(note.isEmpty() ? std::nullopt : std::optional(note));
    const bool available = updates.available();
    updatesButton_->setLabel(available ? QStringLiteral("Install") : QStringLiteral("Check now"));
    updatesButton_->setKind(available ? FlatButton::Kind::primary : FlatButton::Kind::secondary);
    updatesButton_->setEnabled(updates.canCheck());
}

// --- About ---

QWidget* SettingsPage::buildAbout() {
    website_ = new FlatButton(QStringLiteral("Website"));
    // Open takes a std::string, so the build constant is converted here. As with reveal_, the
    // callback is looked up at the click.
    connect(website_, &QAbstractButton::clicked, this, [this] { openLink_(std::string(build::website)); });
    aboutRow_ = new SettingRow(
        QStringLiteral("Vantory ") + Updates::version(),
        QStringLiteral("Made by Quillfern. Everything Vantory records stays on this %1.").arg(q(platform::computer)),
        website_);
    auto* content = vstack(0, Qt::AlignLeft);
    content->fill(aboutRow_);
    return section(QStringLiteral("About"), content);
}

}  // namespace vt::ui

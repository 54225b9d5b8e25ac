#pragma once
// One section per coding agent on the coding-agents page: a head with the agent's sticker, name and
// version, then either the note that the agent isn't set up here, or its row of tiles (plan limits, or
// what stands in for them, then today) and its session list. Claude Code's section adds the connected
// sign with Disconnect in its head and today's breakdowns by model and by project at its end. Everything
// in a section comes from one agents snapshot.
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "base/Clock.h"
#include "records/AgentsSnapshot.h"
#include "records/Snapshot.h"
#include "ui/kit/Stickers.h"
#include "ui/kit/core/Stack.h"

namespace vt {
class Model;
}

namespace vt::ui {

class Breakdown;
class ConnectCard;
class EmptyNote;
class FlatButton;
class InfoTile;
class SectionHead;
class Sessions;
class SpendTile;
class Stack;
class TodayTile;
class UsageTile;
class WaitingTile;

// "v" and the version of the first live card, when that card has one.
std::optional<QString> versionNote(const std::vector<AgentCard>& cards);

// What the two sections share: the head, the not-set-up note, the row of tiles and the session list.
class AgentSection : public QWidget {
public:
    const SectionHead* head() const { return head_; }
    const EmptyNote* notSetUp() const { return notSetUp_; }
    const QWidget* tileRow() const { return tiles_; }
    // The tiles of the row shown, left to right.
    std::vector<const QWidget*> shownTiles() const;
    const UsageTile* sessionTile() const { return session_; }
    const UsageTile* weeklyTile() const { return weekly_; }
    const TodayTile* todayTile() const { return today_; }
    const Sessions* sessions() const { return sessions_; }

protected:
    AgentSection(Model& model, const QString& title, StickerName sticker, const QString& notSetUp,
                 const QString& noSessions, int top, QWidget* trailing, QWidget* parent);
    // The row's plan tiles go in before the today tile, in the order they are added.
    void addPlanTile(QWidget* tile);
    // Shows the installed or not-set-up body, the usage tiles of `plan` and the today tile and sessions.
    void setCommon(bool installed, const std::vector<AgentCard>& cards, const std::optional<PlanUsage>& plan,
                   const TokenTotals& today, int64_t sessionsToday, const Snapshot& latest, Date now);

    Model& model;
    Stack* column_;

private:
    SectionHead* head_;
    EmptyNote* notSetUp_;
    Stack* tiles_;
    UsageTile* session_;
    UsageTile* weekly_;
    TodayTile* today_;
    Sessions* sessions_;
};

// ClaudeSection(model:a:).
class ClaudeSection final : public AgentSection {
public:
    explicit ClaudeSection(Model& model, QWidget* parent = nullptr);
    void setSnapshot(const AgentsSnapshot& a, const Snapshot& latest, Date now);

    static constexpr size_t projectRows = 6;
    const QWidget* connected() const { return connected_; }
    FlatButton* disconnectButton() const { return disconnect_; }
    const SpendTile* spendTile() const { return spend_; }
    const WaitingTile* waitingTile() const { return waiting_; }
    ConnectCard* connectCard() const { return connect_; }
    const QWidget* breakdowns() const { return breakdowns_; }
    const Breakdown* byModel() const { return byModel_; }
    const Breakdown* byProject() const { return byProject_; }

private:
    QWidget* connected_;
    FlatButton* disconnect_;
    SpendTile* spend_;
    WaitingTile* waiting_;
    ConnectCard* connect_;
    QWidget* breakdowns_;
    Breakdown* byModel_;
    Breakdown* byProject_;
};

// CodexSection(a:).
class CodexSection final : public AgentSection {
public:
    explicit CodexSection(Model& model, QWidget* parent = nullptr);
    void setSnapshot(const AgentsSnapshot& a, const Snapshot& latest, Date now);
    const InfoTile* infoTile() const { return info_; }

private:
    InfoTile* info_;
};

}  // namespace vt::ui

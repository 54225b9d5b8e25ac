#pragma once
// The coding-agents page: how many Claude Code and Codex sessions are live, a section for each agent
// and a footnote on where the figures come from. Header and sections are drawn from one agents
// snapshot at a time, so their counts always agree. Each time it comes on screen it asks for a fresh
// read of the agents' files; session cards decide from the newest sample whether they can be ended.
#include <QWidget>

#include "records/AgentsSnapshot.h"
#include "ui/pages/common/SyncLater.h"

namespace vt {
class Model;
}

namespace vt::ui {

class ClaudeSection;
class CodexSection;
class PageHeader;
class PageScroll;
class Text;

class AgentsPage final : public QWidget {
public:
    explicit AgentsPage(Model& model, QWidget* parent = nullptr);
    ~AgentsPage() override;

    // "Claude Code 2 live · Codex 0 live"
    static QString eyebrow(const AgentsSnapshot& a);

    const PageHeader* header() const { return header_; }
    ClaudeSection* claude() const { return claude_; }
    CodexSection* codex() const { return codex_; }
    const Text* footnote() const { return footnote_; }
    PageScroll* scroll() const { return scroll_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void sync();

    Model& model;
    SyncLater later_{this, [this] { sync(); }};
    PageHeader* header_;
    ClaudeSection* claude_;
    CodexSection* codex_;
    Text* footnote_;
    PageScroll* scroll_;
};

}  // namespace vt::ui

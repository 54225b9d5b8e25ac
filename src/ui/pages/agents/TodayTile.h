#pragma once
// The sky-blue tile of an agent's day on this computer: fresh tokens (input, output and cache writes)
// in large type, their split, the cache reads and the day's session count, and, while the agent's plan
// limits are known, how old those are.
#include <QString>
#include <QWidget>
#include <optional>

#include "base/Clock.h"
#include "records/TokenTotals.h"

namespace vt::ui {

class Text;
class TileFigure;

// TodayTile(tokens:sessions:updated:). It takes all the width it is offered and keeps its natural height.
class TodayTile final : public QWidget {
public:
    explicit TodayTile(QWidget* parent = nullptr);
    void setState(const TokenTotals& tokens, int64_t sessions, std::optional<Date> updated, Date now);

    static QString splitLine(const TokenTotals& tokens);                // "in 1,000 · out 500 · cache write 200"
    static QString cacheLine(const TokenTotals& tokens, int64_t sessions);  // "+ 50 K read from cache · 2 sessions"
    static QString ageLine(Date updated, Date now);                     // "Limits as of 5 min ago"

    const TileFigure* figure() const { return figure_; }
    const Text* split() const { return split_; }
    const Text* cache() const { return cache_; }
    const Text* age() const { return age_; }

private:
    TileFigure* figure_;
    Text* split_;
    Text* cache_;
    Text* age_;
    QWidget* ageRow_;
};

}  // namespace vt::ui

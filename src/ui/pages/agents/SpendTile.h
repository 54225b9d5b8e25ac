#pragma once
// The butter tile of a Claude Code plan's spend limit: the share of the limit spent, its meter (never
// in a warning colour) and, when both amounts are reported, what was spent of how much.
#include <QString>
#include <QStringList>
#include <QWidget>

#include "records/SpendLimit.h"

namespace vt::ui {

class Lab;
class Meter;
class Text;
class TileFigure;

// SpendTile(spend:). It takes all the width it is offered and keeps its natural height.
class SpendTile final : public QWidget {
public:
    explicit SpendTile(QWidget* parent = nullptr);
    void setSpend(const SpendLimit& spend);

    // "Spend limit", or "Spend limit · monthly" and, for a narrow tile, "Spend · monthly": the period
    // keeps its room before the word the meter and the amounts already tell.
    static QStringList captions(const SpendLimit& spend);
    static QString money(const SpendLimit& spend);    // "$12.40 of $50.00", empty unless both are known

    const Lab* captionLab() const { return caption_; }
    const TileFigure* figure() const { return figure_; }
    const Meter* meter() const { return meter_; }
    const Text* moneyText() const { return money_; }

private:
    Lab* caption_;
    TileFigure* figure_;
    Meter* meter_;
    Text* money_;
    QWidget* moneyRow_;
};

}  // namespace vt::ui

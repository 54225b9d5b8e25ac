#pragma once
// The pastel tile of one plan-limit window of a coding agent: how much is used, a mark on the meter's
// scale for how much of the window's time has passed, when it resets, and whether usage at its pace
// runs out before then (that line in red). Every figure comes from the window as it stands at the time
// handed in: a window whose reset has passed shows nothing used and no reset time.
#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "base/Clock.h"
#include "records/UsageWindow.h"

namespace vt::ui {

class Lab;
class Meter;
class Text;
class TileFigure;

// The strip under a usage tile's meter with the bar that stands where the elapsed fraction of the window
// puts it (0 at the left edge, 1 at the right). Without a fraction it is hidden and takes no room.
class PaceMarker final : public QWidget {
public:
    explicit PaceMarker(QWidget* parent = nullptr);
    void setElapsed(std::optional<double> fraction);
    std::optional<double> elapsed() const { return elapsed_; }
    // The bar in a strip `width` wide.
    static QRectF bar(double width, double fraction);
    static constexpr double height = 6;
    static constexpr double barWidth = 1.5;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<double> elapsed_;
};

// UsageTile(title:window:color:). It takes all the width it is offered and keeps its natural height.
class UsageTile final : public QWidget {
public:
    UsageTile(const QString& title, QColor color, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setWindow(const UsageWindow& window, Date now);

    // Of the shown window at `now`; the reset line falls back on the stored window's reset time.
    static QString resetLine(const UsageWindow& shown, const UsageWindow& stored, Date now);
    static QString paceLine(const UsageWindow& shown, Date now);
    static QColor paceColor(const UsageWindow& shown, Date now);
    static QString percent(double usedPercent);  // "%.0f%%"
    // "3:07 PM" when `d` falls on the day of `now`, else "Tue 3:07 PM".
    static QString moment(Date d, Date now);
    // `line` as the tile shows it: each figure joined to the word after it by a space that never breaks.
    static QString unbroken(QString line);
    static QColor meterColor(double usedPercent);
    static const QColor& paceRed();

    const Lab* caption() const { return caption_; }
    const TileFigure* figure() const { return figure_; }
    const Meter* meter() const { return meter_; }
    const PaceMarker* marker() const { return marker_; }
    const Text* resetText() const { return reset_; }
    const Text* paceText() const { return pace_; }

private:
    Lab* caption_;
    TileFigure* figure_;
    Meter* meter_;
    PaceMarker* marker_;
    Text* reset_;
    Text* pace_;
};

}  // namespace vt::ui

#pragma once
// One app of the apps list: its icon, name and a line saying what it is, its impact as a bar beside the
// busiest app's, its CPU, memory, power and network figures, and a chevron. A tap opens the row (the
// app's detail shows under it) or closes it; the open row is whichever the state names, so opening one
// closes any other. The row keeps its widget while its app stays in the list, so the pointer's hover
// survives new samples.
#include <QWidget>
#include <functional>

#include "records/AppUsage.h"

namespace vt {
class Model;
}

namespace vt::ui {

class AppDetail;
class ClickGuard;
class HoverRow;

class AppRow final : public QWidget {
public:
    using Reveal = std::function<void(const std::string& path)>;
    // `topImpact` is the impact of the busiest app of the shown sample.
    AppRow(Model& model, const AppUsage& app, bool expanded, double topImpact, Reveal reveal,
           QWidget* parent = nullptr);
    // Takes the newest figures; an open row also refreshes its detail.
    void setApp(const AppUsage& app, bool expanded, double topImpact);
    // The app ended while the pointer rested on the list: the row stays as a blank gap of its height,
    // deaf to the pointer, until the list lets it go or the app comes back (`setApp`).
    void setGone();
    bool gone() const { return gone_; }
    const AppUsage& app() const { return app_; }
    bool expanded() const { return expanded_; }
    HoverRow* hoverRow() const { return hover_; }
    // Whether a click on the row counts now (not in the moment after the list moved it).
    bool takesClicks() const;
    AppDetail* detail() const { return detail_; }  // null while closed

    // What the app is, in one line.
    static QString describe(const AppUsage& app);
    // The bar's fill: the app's impact beside the busiest app's, or beside 1 when that is smaller.
    static double impactFraction(double impact, double topImpact);
    struct Figures {
        QString cpu, memory, power, network;
        bool operator==(const Figures&) const = default;
    };
    // `energyKnown` false: the computer reports no power, of which an app's watts would be a share.
    static Figures figures(const AppUsage& app, bool energyKnown = true);
    // What tools are told of a row after its name: what the app is, then its impact (0–100) and each
    // figure after its column's head.
    static QString spoken(const QString& description, double impact, const Figures& figures);

protected:
    void paintEvent(QPaintEvent*) override;
    void moveEvent(QMoveEvent* e) override;

private:
    Model& model;
    AppUsage app_;
    bool expanded_;
    Reveal reveal_;
    HoverRow* hover_;
    class Line;
    Line* line_;
    AppDetail* detail_ = nullptr;
    bool gone_ = false;
    // A row the list moved takes no click for a moment, nor do its detail's buttons: a click aimed at
    // what was there a moment ago never opens, or quits, what is there now.
    ClickGuard* guard_;
};

}  // namespace vt::ui

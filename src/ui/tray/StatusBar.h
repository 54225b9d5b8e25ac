#pragma once
// The program's presence in the desktop's tray: one item per metric the person switched on (or a single
// icon item when none is), each showing the metric as a number, a small bar graph or both, redrawn only
// when what it shows changed, and one popover with the panel that opens under whichever item was clicked.
//
// Each item is a QSystemTrayIcon, which Qt exports as a StatusNotifierItem where the session has a
// watcher and as an XEmbed icon otherwise. Where no tray host exists at all (a session without a panel,
// a desktop without its tray extension) no item is made; the host is looked for again every few seconds,
// since at login the panel often starts after the programs that start with the session.
//
// It has no timer for drawing: the shell calls `update()` after every sample and `sync()` whenever the
// item settings change, and the items read the newest sample and live series that the state keeps
// current whether or not anything else is shown.
//
// The static half turns one sample into what an item shows: `reading` reduces the sample to a short label,
// one or two value texts and a strained flag; `draw` paints that reading and the recent fill levels into
// an icon 18 points high for a dark or a light panel, painted afresh at whatever size and scale the tray
// asks for; `itemGrid` lays every metric in every mode on both grounds into one picture for review.
#include <QDBusServiceWatcher>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QSizeF>
#include <QString>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records/Metric.h"
#include "records/Snapshot.h"
#include "state/MenuMode.h"

class QPainter;

namespace vt {
class Model;
}

namespace vt::ui {

class Popover;
class XfcePanel;

class StatusBar final : public QObject {
    Q_OBJECT
public:
    struct Reading {
        std::string label;               // drawn above a one-line value: "CPU", "MEM", … "CHG", "HEAT"
        std::vector<std::string> lines;  // one or two value texts; two are drawn without the label
        bool strained = false;           // the value is drawn in the alert colour
        bool operator==(const Reading&) const = default;
        // A dash for what the computer lacks (a GPU, a battery, a temperature): such an item names itself
        // beside the dash, in every mode and slot, since two of them would otherwise look alike.
        bool absent() const;
    };

    // Pure; never fails: missing figures are already absent or zero in the sample.
    static Reading reading(Metric metric, const Snapshot& sample);

    // `dark` is the shade of the panel the item sits on: white ink on a dark one, black on a light one,
    // and where nobody can tell (absent), white ink ringed in near-black, which reads on either.

    // The item's icon: what `paint` draws, at the natural size `itemSize` and in any slot wide enough to
    // take it at the slot's whole height (scaled to fit, painted at that scale rather than resampled); in
    // every other slot, square or a little taller or wider as tray hosts give them, the square layout of
    // `paintSquare` in the largest square the slot holds.
    static QIcon draw(Metric metric, MenuMode mode, const Reading& reading, std::span<const double> graph,
                      std::optional<bool> dark);
    // Paints the item with its top-left corner at the painter's origin, in points.
    static void paint(QPainter& p, Metric metric, MenuMode mode, const Reading& reading,
                      std::span<const double> graph, std::optional<bool> dark);
    // Paints the item into a square of `side` device pixels: the number filling the height, two lines
    // sharing it, or the number above a strip of graph.
    static void paintSquare(QPainter& p, int side, Metric metric, MenuMode mode, const Reading& reading,
                            std::span<const double> graph, std::optional<bool> dark);
    // One text of the square layout, in pixels: drawn in `font` from `left` on its `baseline`, narrowed
    // to `squeeze` of its width where it must be to fit.
    struct SquareText {
        QString text;
        QFont font;
        double left = 0;
        double baseline = 0;
        double squeeze = 1;
    };
    // The texts `paintSquare` draws in a square of `side` pixels: none, one number, or two lines.
    static std::vector<SquareText> squareTexts(int side, MenuMode mode, const Reading& reading);
    // Width by mode: 29 for the graph, the value width + 2 for the number, + 33 for both. The value width
    // comes from fixed sample texts, so an item keeps its width from sample to sample.
    static QSizeF itemSize(Metric metric, MenuMode mode, const Reading& reading);
    // The 14 graph bars (oldest at the left), in item coordinates: zeros in front of fewer levels, the
    // last 14 of more; every bar at least 1 point high and at most 12.
    static std::array<QRectF, 14> graphBars(std::span<const double> levels);

    // What the tray's tooltip says: the item's figures with their units ("Network: ↑ 1.2 MB/s ↓ 300 KB/s"),
    // and in words what the computer lacks ("GPU: None", "Heat: No sensors") where the picture has a dash.
    static QString tooltip(Metric metric, const Snapshot& sample);
    // Everything an item's picture depends on, with the graph levels in steps of 1/40, so that a sample
    // that would draw the same picture is recognised without drawing it. `series` is the metric's whole
    // live list; only its last 14 levels count.
    static std::string redrawKey(MenuMode mode, std::optional<bool> dark, const Reading& reading,
                                 std::span<const double> series);

    // The icon of the single item shown while no metric is switched on: a small bar chart in a box, 18 × 18,
    // in the panel's ink.
    static QIcon mark(std::optional<bool> dark);
    static void paintMark(QPainter& p, std::optional<bool> dark);

    // Every metric (rows) in every mode on a dark and then a light ground (columns), 720 × 196 points
    // drawn at twice that, 1440 × 392 pixels. `live` gives each metric's levels, oldest first.
    static QImage itemGrid(const Snapshot& sample, const std::map<Metric, std::vector<double>>& live);

    // --- The items and the popover ---

    // What the shell may install; each may stay empty.
    struct Hooks {
        std::function<void()> quit;       // the orderly stop, for the panel's quit button
        // Whether the tray's panel is dark, in place of what its host says; absent where it says nothing.
        std::function<std::optional<bool>()> trayDark;
        std::function<bool()> panelDark;  // whether the popover shows the night theme (the appearance
                                          // setting, the desktop's palette under "system")
        std::function<bool()> hostPresent;  // whether a tray host exists (looked up on the session)
    };

    // Makes the popover; creates no item until `sync()`.
    explicit StatusBar(Model& model, QObject* parent = nullptr);
    ~StatusBar() override;
    Hooks hooks;

    // Brings the items in line with the item settings (made from the last enabled entry to the first;
    // items that stay on are kept as they are), forgets what was drawn and redraws.
    void sync();
    // Redraws every item whose redraw key changed, and the icon item when the panel's shade did;
    // nothing before the first sample.
    void update();
    // Removes every item; nothing in the program calls it, the items go away with the process.
    void removeAll();
    // Closes the popover if it is shown (the window is coming forward).
    void closePopover();
    bool popoverShown() const;
    // Whether a tray host was found; while none is, the host is looked for every `hostPoll`. A found
    // StatusNotifierWatcher that leaves the session bus (the panel quit or crashed) counts as no host
    // from then on, until one is found again.
    bool hasTrayHost() const { return hostFound_; }
    void setHostPoll(std::chrono::milliseconds interval);

    QSystemTrayIcon* item(Metric metric) const;
    QSystemTrayIcon* fallback() const { return fallback_; }
    Popover* popover() const { return popover_; }

Q_SIGNALS:
    // A tray host appeared, went away, or none was found at the first look: the shell shows the window
    // while there is none, so the program stays reachable.
    void trayHostChanged(bool present);

private:
    void clicked(QSystemTrayIcon* item, QSystemTrayIcon::ActivationReason reason);
    void popoverDidClose();
    bool lookForHost();
    std::optional<bool> trayIsDark() const;
    // Whether the process's items are StatusNotifierItems rather than XEmbed icons; fixed at the first item.
    static bool itemsOverBus();
    QSystemTrayIcon* makeItem(const QIcon& icon);
    // Brings the items' tooltips up to date after the popover, which kept them as they were.
    void showTips();

    Model& model;
    std::map<Metric, QSystemTrayIcon*> items_;
    QSystemTrayIcon* fallback_ = nullptr;
    std::optional<bool> fallbackDark_;  // the shade the icon item is drawn for
    Popover* popover_;
    XfcePanel* xfce_;
    std::map<Metric, std::string> lastDrawn_;
    std::map<Metric, QString> tips_;  // each item's tooltip, also while the popover keeps the shown one
    bool hostFound_ = false;
    bool hostKnown_ = false;
    QTimer hostPoll_;
    QDBusServiceWatcher watcherGone_;
};

}  // namespace vt::ui

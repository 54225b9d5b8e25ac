// The tray items themselves: made and removed with the settings, redrawn when their picture changes,
// and the popover they open.
#include "ui/tray/StatusBar.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>

#include "state/Model.h"
#include "ui/tray/MenuPanel.h"
#include "ui/tray/PaintedIcon.h"
#include "ui/tray/Popover.h"
#include "ui/tray/TrayHost.h"
#include "ui/tray/XfcePanel.h"

namespace vt::ui {

namespace {
constexpr std::chrono::milliseconds defaultHostPoll{5000};

std::vector<Metric> enabledMetrics(const std::vector<MenuItemConfig>& items) {
    std::vector<Metric> on;
    for (const MenuItemConfig& c : items)
        if (c.on) on.push_back(c.metric);
    return on;
}

bool contains(const std::vector<Metric>& list, Metric m) { return std::find(list.begin(), list.end(), m) != list.end(); }

// An item before its first sample: present in the tray (a tray icon cannot be shown without a picture)
// but showing nothing.
QIcon blankItem() { return paintedIcon(QSizeF(18, 18), [](QPainter&) {}); }
}  // namespace

StatusBar::StatusBar(Model& m, QObject* parent)
    : QObject(parent), model(m), popover_(new Popover), xfce_(new XfcePanel(QDBusConnection::sessionBus(), this)) {
    connect(popover_, &Popover::closed, this, &StatusBar::popoverDidClose);
    hostPoll_.setInterval(defaultHostPoll);
    connect(&hostPoll_, &QTimer::timeout, this, [this] {
        if (lookForHost()) sync();
    });
    // Polling stops once a host is found; its leaving is heard from the bus instead, at no cost while it stays.
    watcherGone_.setConnection(QDBusConnection::sessionBus());
    watcherGone_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    watcherGone_.addWatchedService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    connect(&watcherGone_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        if (hostFound_) lookForHost();
    });
}

StatusBar::~StatusBar() {
    removeAll();
    delete popover_;
}

void StatusBar::setHostPoll(std::chrono::milliseconds interval) { hostPoll_.setInterval(interval); }

bool StatusBar::lookForHost() {
    const bool present = hooks.hostPresent ? hooks.hostPresent() : TrayHost::present();
    const bool changed = !hostKnown_ || present != hostFound_;
    hostKnown_ = true;
    hostFound_ = present;
    // Once found, the host is Qt's to follow: its items register again when the watcher comes back.
    if (present) hostPoll_.stop();
    else if (!hostPoll_.isActive()) hostPoll_.start();
    if (changed) emit trayHostChanged(present);
    return present;
}

QSystemTrayIcon* StatusBar::makeItem(const QIcon& icon) {
    itemsOverBus();
    auto* item = new QSystemTrayIcon(icon, this);
    connect(item, &QSystemTrayIcon::activated, this,
            [this, item](QSystemTrayIcon::ActivationReason reason) { clicked(item, reason); });
    item->show();
    return item;
}

void StatusBar::sync() {
    if (!hostFound_ && !lookForHost()) return;
    const std::vector<Metric> enabled = enabledMetrics(model.menuItems());
    for (auto it = items_.begin(); it != items_.end();) {
        if (contains(enabled, it->first)) {
            ++it;
            continue;
        }
        it->second->hide();
        it->second->deleteLater();
        tips_.erase(it->first);
        it = items_.erase(it);
    }
    if (enabled.empty()) {
        if (!fallback_) {
            fallbackDark_ = trayIsDark();
            fallback_ = makeItem(mark(fallbackDark_));
        }
    } else {
        for (auto m = enabled.rbegin(); m != enabled.rend(); ++m)
            if (!items_.count(*m)) items_[*m] = makeItem(blankItem());
        if (fallback_) {
            fallback_->hide();
            fallback_->deleteLater();
            fallback_ = nullptr;
        }
    }
    lastDrawn_.clear();
    update();
}

void StatusBar::update() {
    if (!model.hasData()) return;
    // The icon item stands alone: it has only the panel's shade to follow.
    if (fallback_) {
        const std::optional<bool> dark = trayIsDark();
        if (dark != fallbackDark_) fallback_->setIcon(mark(dark));
        fallbackDark_ = dark;
        return;
    }
    // One panel holds every item: its shade is asked once per update.
    std::optional<std::optional<bool>> shade;
    for (const MenuItemConfig& c : model.menuItems()) {
        if (!c.on) continue;
        const auto found = items_.find(c.metric);
        if (found == items_.end()) continue;
        if (!shade) shade = trayIsDark();
        const std::optional<bool> dark = *shade;
        const Reading r = reading(c.metric, model.latest());
        const auto live = model.liveLatest().find(c.metric);
        std::span<const double> series;
        if (live != model.liveLatest().end()) series = live->second;
        if (series.size() >= 15) series = series.last(14);
        // The tooltip says in words what the picture shows in figures; it may change while the picture
        // stays (a computer that starts sharing its battery's temperature but still no processor's).
        QString tip = tooltip(c.metric, model.latest());
        if (tip != tips_[c.metric]) {
            tips_[c.metric] = std::move(tip);
            // A host asks again for the tooltip of an item whose tooltip changed and shows it by the
            // pointer where it last saw it, which is where the popover opens: over the panel's headline,
            // and left on the desktop after the popover closes, since the popover holds the pointer and
            // the host never sees it leave. While the popover is up the tooltips stay as they are.
            if (!popover_->isVisible()) found->second->setToolTip(tips_[c.metric]);
        }
        std::string key = redrawKey(c.mode, dark, r, series);
        std::string& last = lastDrawn_[c.metric];
        if (last == key) continue;
        last = std::move(key);
        found->second->setIcon(draw(c.metric, c.mode, r, series, dark));
    }
}

void StatusBar::showTips() {
    for (auto& [metric, item] : items_)
        if (item->toolTip() != tips_[metric]) item->setToolTip(tips_[metric]);
}

void StatusBar::removeAll() {
    for (auto& [metric, item] : items_) delete item;
    items_.clear();
    tips_.clear();
    delete fallback_;
    fallback_ = nullptr;
}

QSystemTrayIcon* StatusBar::item(Metric metric) const {
    const auto found = items_.find(metric);
    return found == items_.end() ? nullptr : found->second;
}

// Only the tray's own host can tell: the XFCE panel by its settings, an XEmbed tray by the colours it
// asks icons to be drawn in. Neither the desktop's name nor its light or dark preference says anything
// of a tray that is not that desktop's own panel (trayer in an XFCE session, say), so where the host is
// silent the shade is unknown and the items are ringed to read on any ground.
std::optional<bool> StatusBar::trayIsDark() const {
    if (hooks.trayDark) return hooks.trayDark();
    // Only the host that holds the items tells their ground. StatusNotifierItems are shown by the host on
    // the bus, which here is the XFCE panel's tray where that panel runs with one; XEmbed items by the
    // owner of the tray selection, which tells its shade by its own colours or not at all. The XFCE
    // panel's settings say nothing of another tray that holds the items (trayer beside a panel without a
    // tray, or one that took the selection first).
    if (itemsOverBus()) return xfce_ ? xfce_->dark() : std::nullopt;
    return TrayHost::xembedTrayDark();
}

bool StatusBar::itemsOverBus() {
    // Qt decides at the first item whether the process's items are StatusNotifierItems, by whether a host
    // is registered, and keeps to it; asked just before that item is made, this is Qt's answer.
    static const bool overBus = TrayHost::statusNotifierHost();
    return overBus;
}

bool StatusBar::popoverShown() const { return popover_->isVisible(); }

void StatusBar::closePopover() {
    if (popover_->isVisible()) popover_->close();
}

void StatusBar::clicked(QSystemTrayIcon* item, QSystemTrayIcon::ActivationReason reason) {
    // Metric items answer either button; the icon item only the primary one.
    const bool answers = reason == QSystemTrayIcon::Trigger || (reason == QSystemTrayIcon::Context && item != fallback_);
    if (!answers) return;
    if (popover_->isVisible()) {
        popover_->close();
        return;
    }
    model.setPanelVisible(true);
    popover_->setContent(new MenuPanelHost(model, hooks.panelDark, hooks.quit));
    // A StatusNotifierItem tells nothing of where it is drawn; the pointer is on it as it is clicked.
    QRect anchor = item->geometry();
    if (!anchor.isValid() || anchor.isEmpty()) anchor = QRect(QCursor::pos(), QSize(1, 1));
    popover_->showAt(anchor);
}

void StatusBar::popoverDidClose() {
    // After the closing has run its course, as a task of its own.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (popover_->isVisible()) return;  // opened again meanwhile
            popover_->setContent(nullptr);
            showTips();
            model.setPanelVisible(false);
            model.setWindowVisible(model.windowVisible());
        },
        Qt::QueuedConnection);
}

}  // namespace vt::ui

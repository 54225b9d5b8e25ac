#include "ui/pages/overview/SideColumn.h"

#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <chrono>

#include "base/PlatformWords.h"
#include "fmt/Fmt.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Panels.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Stack.h"
#include "ui/pages/common/MissingReadings.h"
#include "ui/pages/overview/AlertCard.h"
#include "ui/pages/overview/SideStat.h"

namespace vt::ui {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}  // namespace

// The column's stack. Before it places its items, the rows give up padding when the column is shorter
// than its content, so the alert card below them keeps its own padding and the title stays whole.
class SideColumn::FittingLayout final : public QVBoxLayout {
public:
    explicit FittingLayout(SideColumn* column) : QVBoxLayout(column), column_(column) {}
    void setGeometry(const QRect& r) override {
        column_->fitRows(r.height());
        QVBoxLayout::setGeometry(r);
    }

private:
    SideColumn* column_;
};

SideColumn::SideColumn(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* column = new FittingLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    auto* caption = new Lab(QStringLiteral("Also"), std::nullopt, StickerName::sensors);
    column->addWidget(caption, 0, Qt::AlignLeft);
    column->addSpacing(4);
    for (size_t i = 0; i < stats_.size(); ++i) {
        stats_[i] = new SideStat(StickerName::network, QString(), QString(), QString());
        column->addWidget(stats_[i]);
        connect(stats_[i], &SideStat::clicked, this, [this, i] { emit metricChosen(opens_[i]); });
    }
    addSpacer(column, 10);
    card_ = new AlertCard(AlertEvent{}, Date{});
    card_->hide();
    column->addWidget(card_);
    connect(card_, &AlertCard::clicked, this, &SideColumn::alertsChosen);
}

void SideColumn::setState(const Snapshot& snapshot, const std::vector<AlertEvent>& alerts, Date now, bool hasData) {
    const std::vector<Row> shown = rows(snapshot, hasData);
    for (size_t i = 0; i < stats_.size(); ++i) {
        // The battery row is the one that comes and goes: the rows after it move up a place.
        const bool present = i < shown.size();
        stats_[i]->setVisible(present);
        if (!present) continue;
        const Row& r = shown[i];
        stats_[i]->setSticker(r.sticker);
        stats_[i]->setTitle(r.title);
        stats_[i]->setValue(r.value);
        stats_[i]->setDetail(r.detail);
        opens_[i] = r.opens;
    }
    const std::optional<AlertEvent> alert = shownAlert(alerts, now);
    if (alert) card_->setAlert(*alert, now);
    card_->setVisible(alert.has_value());
}

std::vector<SideColumn::Row> SideColumn::rows(const Snapshot& s, bool hasData) {
    std::vector<Row> out;
    out.push_back({StickerName::network, QStringLiteral("Network"), q(Fmt::rate(s.network.inRate + s.network.outRate)),
                   networkDetail(s.network), Metric::network});
    if (s.battery.present)
        out.push_back({StickerName::battery, QStringLiteral("Battery"), q(Fmt::fixed(s.battery.percent, 0)) + "%",
                       batteryDetail(s.battery), Metric::battery});
    const std::optional<double> hottest = s.sensors.hottest();
    out.push_back({StickerName::heat, QStringLiteral("Heat"), hottest ? q(Fmt::temperature(*hottest)) : QStringLiteral("–"),
                   heatDetail(s.sensors), Metric::heat});
    // A computer that reports no power has no power row, as one without a battery has no battery row.
    if (!missing::lacksPower(s, hasData))
        out.push_back({StickerName::power, QStringLiteral("Power"),
                       s.power.system ? q(Fmt::watts(*s.power.system)) : QStringLiteral("–"), powerDetail(s.power),
                       s.battery.present ? Metric::battery : Metric::gpu});
    if (!hasData) {
        // Before the first sample: each row a dash without a detail; no battery is known yet.
        for (Row& r : out) {
            r.value = QStringLiteral("–");
            r.detail.clear();
        }
    }
    return out;
}

QString SideColumn::networkDetail(const NetworkStat& n) {
    // Always in this form, so an empty interface name leaves the line ending in " · ".
    return QStringLiteral("↓ ") + q(Fmt::rate(n.inRate)) + QStringLiteral("  ↑ ") + q(Fmt::rate(n.outRate)) +
           QStringLiteral(" · ") + q(n.interface);
}

QString SideColumn::batteryDetail(const BatteryStat& b) {
    QStringList parts;
    if (b.charging) {
        parts << QStringLiteral("Charging");
        if (b.minutesLeft) parts << QStringLiteral("full in ") + q(Fmt::minutes(*b.minutesLeft));
    } else {
        if (b.pluggedIn) parts << QStringLiteral("Plugged in");
        if (b.minutesLeft) parts << q(Fmt::minutes(*b.minutesLeft)) + QStringLiteral(" left");
    }
    // On external power the battery's own watts say little, so they show only on battery.
    if (b.watts && !b.pluggedIn) parts << q(Fmt::watts(*b.watts));
    return parts.isEmpty() ? QStringLiteral("On battery") : parts.join(QStringLiteral(" · "));
}

QString SideColumn::heatDetail(const SensorStat& s) {
    if (!s.fans.empty()) {
        QStringList spinning;
        for (const Fan& f : s.fans)
            if (f.rpm >= 1) spinning << q(Fmt::rpm(f.rpm));  // a speed that is no number is not spinning
        return spinning.isEmpty() ? QStringLiteral("Fans resting") : QStringLiteral("Fans ") + spinning.join(QStringLiteral(" · "));
    }
    if (s.cpu) return QStringLiteral("CPU ") + q(Fmt::temperature(*s.cpu));
    // The figure beside is the hottest processor; without the CPU's, it is the GPU's.
    if (s.gpu) return QStringLiteral("GPU ") + q(Fmt::temperature(*s.gpu));
    return q(missing::heat(s));
}

QString SideColumn::powerDetail(const PowerStat& p) {
    if (!p.gpu) return QStringLiteral("Whole ") + q(platform::computer);
    const QString gpu = QStringLiteral("GPU ") + q(Fmt::watts(*p.gpu));
    // The apps' watts are shares of the whole computer's: without those, nothing to add up.
    if (missing::lacksAppEnergy(p, true)) return gpu;
    return gpu + QStringLiteral(" · apps ") + q(Fmt::watts(p.apps));
}

void SideColumn::fitRows(int height) {
    std::vector<SideStat*> shown;
    for (SideStat* row : stats_)
        if (!row->isHidden()) shown.push_back(row);
    // The least height of everything but the rows is the layout's own (the card's is its title whole),
    // and the card's detail asks for its lines beyond that; the rows count at their standard padding,
    // whatever they were given last time. A row is its content with its padding above and below, and
    // the paddings are whole points, so the height a row would take as it stands follows from what it
    // has now, without laying out its texts. Every row keeps its detail, which says what its figure is
    // of: only once the rows are down to their least padding does the card's detail give up lines.
    int given = 0;
    for (const SideStat* row : shown) given += int(2 * (SideStat::standardPadding - row->padding()));
    const int wanted = card_->isVisibleTo(this) ? card_->detailWanted(width - 2 * padding) : 0;
    const int content = layout()->minimumSize().height() + wanted + given;
    const std::vector<int> paddings = rowPaddings(content - height, int(shown.size()));
    for (size_t i = 0; i < shown.size(); ++i) shown[i]->setPadding(paddings[i]);
}

std::vector<int> SideColumn::rowPaddings(int shortBy, int rows, int from, int least) {
    std::vector<int> out(size_t(std::max(rows, 0)), from);
    if (rows <= 0 || shortBy <= 0) return out;
    // A step takes a point above and a point below one row.
    const int steps = std::min((shortBy + 1) / 2, std::max(0, from - least) * rows);
    for (int i = 0; i < rows; ++i) out[size_t(i)] = from - steps / rows - (i < steps % rows ? 1 : 0);
    return out;
}

std::optional<AlertEvent> SideColumn::shownAlert(const std::vector<AlertEvent>& alerts, Date now) {
    if (alerts.empty()) return std::nullopt;
    const double age = std::chrono::duration<double>(now - alerts.front().date).count();
    if (age < alertSeconds) return alerts.front();
    return std::nullopt;
}

void SideColumn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Panel::paint(p, rect(), themeOf(this));
}

}  // namespace vt::ui

#include "ui/pages/apps/AppRow.h"

#include <QMoveEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/PlatformWords.h"
#include "fmt/Fmt.h"
#include "state/Model.h"
#include "ui/kit/AppIcon.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Strips.h"
#include "ui/kit/Theme.h"
#include "ui/kit/core/Accessible.h"
#include "ui/kit/core/CachedText.h"
#include "ui/kit/core/ClickGuard.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Shapes.h"
#include "ui/kit/core/TextPainter.h"
#include "ui/pages/apps/AppColumns.h"
#include "ui/pages/apps/AppDetail.h"
#include "ui/pages/apps/HeaderRow.h"
#include "ui/pages/common/MissingReadings.h"

namespace vt::ui {

namespace {
constexpr double verticalPadding = 9;
constexpr double lineGap = 2;  // between the name and the description
constexpr double meterHeight = 10;

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

TextStyle oneLine(QFont font) {
    TextStyle s;
    s.font = std::move(font);
    s.align = Qt::AlignLeft | Qt::AlignTop;
    return s;
}
TextStyle nameStyle() { return oneLine(Font::ui(13, Weight::medium)); }
TextStyle descriptionStyle() { return oneLine(Font::ui(11.5)); }
TextStyle figureStyle() {
    TextStyle s = Num::style(13, Weight::regular);
    s.align = Qt::AlignRight | Qt::AlignVCenter;
    return s;
}

// The fonts never change while the program runs, so the heights are measured once.
double nameHeight() {
    static const double h = idealTextSize(QStringLiteral("Ag"), nameStyle()).height();
    return h;
}
double descriptionHeight() {
    static const double h = idealTextSize(QStringLiteral("Ag"), descriptionStyle()).height();
    return h;
}

// A chevron pointing down (or up), 10 points across, drawn as a bold stroke.
void paintChevron(QPainter& p, QPointF centre, bool up, const QColor& c) {
    const double w = 4.2, h = up ? -2.2 : 2.2;
    QPainterPath path;
    path.moveTo(centre + QPointF(-w, -h));
    path.lineTo(centre + QPointF(0, h));
    path.lineTo(centre + QPointF(w, -h));
    p.setPen(roundPen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}
}  // namespace

// The row proper, painted in one piece: hundreds of rows stay cheap to keep and to refresh. A new
// sample repaints only the columns whose figures changed, and each text is shaped again only when it
// changed, so an unchanged name or description costs nothing per sample.
class AppRow::Line final : public QWidget {
public:
    Line() {
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        hideFromTools(this);  // the row tells tools what it shows
    }
    void set(const AppUsage& app, bool expanded, double fraction, bool energyKnown) {
        const Figures f = figures(app, energyKnown);
        QString d = describe(app);
        const auto s = spans();
        // The name column holds the icon, the name and the description.
        if (app.name != name_ || app.bundlePath != bundlePath_ || app.isSystem != system_ || d != description_)
            touch(s.name);
        if (fraction != fraction_ || app.isSystem != system_ || app.lean != lean_) touch(s.impact);
        if (f.cpu != figures_.cpu) touch(s.cpu);
        if (f.memory != figures_.memory) touch(s.memory);
        if (f.power != figures_.power) touch(s.power);
        if (f.network != figures_.network) touch(s.network);
        if (expanded != expanded_) touch(s.chevron);
        if (app.name != name_) {
            shownName_ = QString::fromStdString(app.name);
            // A name cut in its column is read whole here.
            setToolTip(shownName_);
        }
        name_ = app.name;
        bundlePath_ = app.bundlePath;
        system_ = app.isSystem;
        lean_ = app.lean;
        expanded_ = expanded;
        fraction_ = fraction;
        app_impact_ = app.impact;
        figures_ = f;
        description_ = std::move(d);
    }
    // The row as a screen reader says it: what the app is, then each figure after its column's head.
    QString spoken() const { return AppRow::spoken(description_, app_impact_, figures_); }
    void setHovered(bool on) {
        if (on == hovered_) return;
        hovered_ = on;
        touch(spans().chevron);
    }
    QSize sizeHint() const override {
        const double content = std::max(appColumns::icon, nameHeight() + lineGap + descriptionHeight());
        return ceilSize(QSizeF(appColumns::leastWidth, content + 2 * verticalPadding));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const Theme t = themeOf(this);
        const QColor ink = inheritedInk(this);
        const auto s = spans();
        const double middle = height() / 2.0;
        // Columns outside the region to paint are left alone: drawing them would be clipped away.
        const QRect dirty = e->rect();
        auto exposed = [&](const QRectF& column) { return dirty.intersects(around(column)); };

        if (exposed(s.name)) {
            AppIcon::paint(p,
                           QRectF(s.name.left(), middle - appColumns::icon / 2, appColumns::icon, appColumns::icon),
                           shownName_, bundlePath_, system_, t);
            const double textLeft = s.name.left() + appColumns::icon + appColumns::spacing;
            const double textWidth = std::max(0.0, s.name.right() - textLeft);
            const double textTop = middle - (nameHeight() + lineGap + descriptionHeight()) / 2;
            nameText_.draw(p, QRectF(textLeft, textTop, textWidth, nameHeight()), shownName_, nameStyle(), ink);
            descriptionText_.draw(p,
                                  QRectF(textLeft, textTop + nameHeight() + lineGap, textWidth, descriptionHeight()),
                                  description_, descriptionStyle(), t.ink2());
        }
        if (exposed(s.impact))
            Meter::paint(p, QRectF(s.impact.left(), middle - meterHeight / 2, s.impact.width(), meterHeight),
                         fraction_, system_ ? t.ink3() : Theme::pastel(lean_), false, t);
        if (exposed(s.cpu)) cpuText_.draw(p, s.cpu, figures_.cpu, figureStyle(), ink);
        if (exposed(s.memory)) memoryText_.draw(p, s.memory, figures_.memory, figureStyle(), ink);
        if (exposed(s.power)) powerText_.draw(p, s.power, figures_.power, figureStyle(), t.ink2());
        if (exposed(s.network)) networkText_.draw(p, s.network, figures_.network, figureStyle(), t.ink2());
        // The chevron keeps its place while hidden.
        if ((hovered_ || expanded_) && exposed(s.chevron))
            paintChevron(p, QPointF(s.chevron.center().x(), middle), expanded_, t.ink3());
    }

private:
    appColumns::Spans spans() const { return appColumns::spans(width(), verticalPadding, height() - 2 * verticalPadding); }
    // A column across the row's whole height, with room for ink that overhangs its edges.
    QRect around(const QRectF& column) const {
        return QRectF(column.left() - 2, 0, column.width() + 4, height()).toAlignedRect();
    }
    void touch(const QRectF& column) { update(around(column)); }

    std::string name_;
    QString shownName_;
    std::optional<std::string> bundlePath_;
    bool system_ = false;
    Lean lean_ = Lean::cpu;
    bool expanded_ = false;
    double fraction_ = 0;
    double app_impact_ = 0;
    Figures figures_;
    QString description_;
    bool hovered_ = false;
    CachedText nameText_, descriptionText_, cpuText_, memoryText_, powerText_, networkText_;
};

AppRow::AppRow(Model& model, const AppUsage& app, bool expanded, double topImpact, Reveal reveal, QWidget* parent)
    : QWidget(parent), model(model), app_(app), expanded_(!expanded), reveal_(std::move(reveal)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    line_ = new Line;
    hover_ = new HoverRow(line_, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 1);  // the hairline under the row
    column->setSpacing(0);
    column->addWidget(hover_);
    connect(hover_, &HoverRow::hoveredChanged, this, [this](bool on) { line_->setHovered(on); });
    guard_ = new ClickGuard(this, {}, ClickGuard::Look::unchanged);
    guard_->add(hover_);
    Reading reading;
    reading.name = [this] { return QString::fromStdString(app_.name); };
    reading.description = [this] { return line_->spoken(); };
    reading.expanded = [this] { return expanded_; };
    hover_->setReading(std::move(reading));
    connect(hover_, &HoverRow::clicked, this, [this] {
        // Opening this row closes any other; the open row closes.
        if (expanded_)
            this->model.setExpandedApp(std::nullopt);
        else
            this->model.setExpandedApp(app_.id);
    });
    setApp(app, expanded, topImpact);
}

void AppRow::setGone() {
    // Hidden, the parts keep their room: the rows below stay where they are.
    for (QWidget* part : {static_cast<QWidget*>(hover_), static_cast<QWidget*>(detail_)}) {
        if (!part) continue;
        QSizePolicy policy = part->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        part->setSizePolicy(policy);
        part->hide();
    }
    gone_ = true;
}

void AppRow::setApp(const AppUsage& app, bool expanded, double topImpact) {
    if (gone_) {
        gone_ = false;
        hover_->show();
        if (detail_) detail_->show();
    }
    app_ = app;
    line_->set(app, expanded, impactFraction(app.impact, topImpact),
               !missing::lacksAppEnergy(model.snapshot().power, model.hasData()));
    if (expanded != expanded_) {
        expanded_ = expanded;
        hover_->setSelected(expanded);
        tellExpanded(hover_);
        if (expanded) {
            detail_ = new AppDetail(model, app, reveal_);
            guard_->add(detail_->revealButton());
            guard_->add(detail_->quitButton());
            static_cast<QVBoxLayout*>(layout())->addWidget(detail_);
            // At once, not on the layout's next turn, so the row's buttons answer straight away.
            detail_->show();
        } else if (detail_) {
            delete detail_;
            detail_ = nullptr;
        }
        // The row's height changes with the detail; the list must hear of it.
        updateGeometry();
        return;
    }
    if (detail_) detail_->setApp(app);
}

QString AppRow::describe(const AppUsage& app) {
    const QString system = q(platform::system);
    if (app.id == "system") return QStringLiteral("Processes %1 keeps private, counted together").arg(system);
    const int helpers = app.helperCount();
    // Taken for the system's only for want of a sign of whose it is: not said to be the system's.
    if (app.leftBehind) {
        const QString left = QStringLiteral("Left running when its session ended");
        return helpers > 0 ? left + QStringLiteral(" · %1 processes").arg(helpers + 1) : left;
    }
    if (app.isSystem) {
        if (helpers > 0) return QStringLiteral("Part of %1 · %2 processes").arg(system).arg(helpers + 1);
        return QStringLiteral("Part of %1").arg(system);
    }
    QStringList parts;
    if (helpers > 0) parts << QStringLiteral("%1 helper%2").arg(helpers).arg(helpers == 1 ? "" : "s");
    if (app.gpu >= 0.01) parts << QStringLiteral("GPU ") + q(Fmt::percent(app.gpu));
    if (app.diskWrite >= 1'000'000) parts << QStringLiteral("writing ") + q(Fmt::rate(app.diskWrite));
    if (app.id.starts_with("agent:")) {
        parts << QStringLiteral("coding agent");
        return parts.join(QStringLiteral(" · "));
    }
    if (!parts.isEmpty()) return parts.join(QStringLiteral(" · "));
    if (app.bundleID) return QString::fromStdString(*app.bundleID);
    // Whether a row is the system's is the sampler's answer (isSystem, "Part of …" above), not where its
    // program lies: the person's own `make` or `python3 train.py` from /usr/bin is their tool.
    return QStringLiteral("Command-line tool");
}

double AppRow::impactFraction(double impact, double topImpact) { return impact / std::max(1.0, topImpact); }

QString AppRow::spoken(const QString& description, double impact, const Figures& f) {
    // A dash is no word: a network column's says nothing moved, a power column's that the computer
    // reports no power to share out.
    auto figure = [](const QString& v, const QString& none) { return v == QStringLiteral("–") ? none : v; };
    const QStringList& head = HeaderRow::titles();
    QStringList parts;
    if (!description.isEmpty()) parts << description;
    parts << head[1] + QLatin1Char(' ') + QString::number(std::lround(impact))
          << head[2] + QLatin1Char(' ') + f.cpu << head[3] + QLatin1Char(' ') + f.memory
          << head[4] + QLatin1Char(' ') + figure(f.power, QStringLiteral("not measured"))
          << head[5] + QLatin1Char(' ') + figure(f.network, QStringLiteral("none"));
    return parts.join(QStringLiteral(", "));
}

AppRow::Figures AppRow::figures(const AppUsage& app, bool energyKnown) {
    const double net = app.netIn + app.netOut;
    return {q(Fmt::percent(app.cpu / 100)), q(Fmt::mem(app.memory)),
            app.isSystem || !energyKnown ? QStringLiteral("–") : q(Fmt::watts(app.energy)),
            net > 0 ? q(Fmt::rate(net)) : QStringLiteral("–")};
}

bool AppRow::takesClicks() const { return guard_->open(); }

void AppRow::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    // Its first place, as it is shown, is no move.
    if (isVisible() && e->oldPos() != e->pos()) guard_->restart();
}

void AppRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    fillRect(p, QRectF(0, height() - 1, width(), 1), themeOf(this).line());
}

}  // namespace vt::ui

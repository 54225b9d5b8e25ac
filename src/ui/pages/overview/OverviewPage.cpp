#include "ui/pages/overview/OverviewPage.h"

#include <QVBoxLayout>

#include "state/Model.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Chrome.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"
#include "ui/kit/core/Stack.h"
#include "ui/pages/overview/CirclesPanel.h"
#include "ui/pages/overview/MetricTile.h"
#include "ui/pages/overview/SideColumn.h"

namespace vt::ui {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}  // namespace

OverviewPage::OverviewPage(Model& model, QWidget* parent)
    : QWidget(parent), model(model), later_(this, [this] { sync(); }) {
    setAttribute(Qt::WA_TranslucentBackground);

    mood_ = new Tag(QString(), Theme::mint());
    share_ = new FlatButton(QStringLiteral("Share"), FlatButton::Kind::secondary);
    header_ = new PageHeader(StickerName::overview, QStringLiteral("Right now"), QString(), QString(),
                             hstack(8, Qt::AlignVCenter, {mood_, share_}));

    auto* tileRow = hstack(10, Qt::AlignVCenter);
    for (size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i] = new MetricTile(tileMetrics[i]);
        // Equal stretch and no least width of their own: the four share the row's width evenly.
        tileRow->fill(tiles_[i], 1);
        const Metric m = tileMetrics[i];
        connect(tiles_[i], &MetricTile::clicked, this, [this, m] { this->model.setPage(Page::metricPage(m)); });
    }
    tileRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    circles_ = new CirclesPanel;
    side_ = new SideColumn;
    auto* lower = hstack(12, Qt::AlignTop);
    lower->fill(circles_, 1)->fill(side_);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(30, 40, 30, 26);
    page->setSpacing(18);
    page->addWidget(header_);
    page->addWidget(tileRow);
    page->addWidget(lower, 1);

    connect(share_, &FlatButton::clicked, this, [this] { this->model.setShareOpen(true); });
    connect(circles_, &CirclesPanel::tapped, this, [this](const AppUsage& app) {
        // The apps page opens first, then with this app's detail expanded.
        this->model.setPage(Page::apps());
        this->model.setExpandedApp(app.id);
    });
    connect(side_, &SideColumn::metricChosen, this, [this](Metric m) { this->model.setPage(Page::metricPage(m)); });
    connect(side_, &SideColumn::alertsChosen, this, [this] { this->model.setPage(Page::alerts()); });

    // What the page shows; the page itself and the taps' fields are not among them.
    for (auto signal : {&Model::snapshotChanged, &Model::hasDataChanged, &Model::liveChanged, &Model::alertsChanged,
                        &Model::fahrenheitChanged, &Model::bitsChanged})
        connect(&model, signal, this, [this] { later_.schedule(); });
    sync();
}

std::vector<AppUsage> OverviewPage::circleApps(const std::vector<AppUsage>& apps) {
    std::vector<AppUsage> out;
    for (const AppUsage& a : apps)
        if (a.impact > circleThreshold) out.push_back(a);
    return out;
}

QColor OverviewPage::moodFill(Snapshot::Mood mood) {
    switch (mood) {
    case Snapshot::Mood::calm: return Theme::mint();
    case Snapshot::Mood::busy: return Theme::butter();
    case Snapshot::Mood::strained: return Theme::coral();
    }
    return Theme::mint();
}

void OverviewPage::sync() {
    // One copy of the sample for the mood, the circles and the column alike.
    const Snapshot& snapshot = model.snapshot();
    const bool hasData = model.hasData();
    const Headline headline = model.headline();
    header_->setTitle(q(headline.title));
    header_->setSubtitle(q(headline.detail));
    // The empty sample before the first one is calm only for want of figures: no verdict until then.
    const Snapshot::Mood mood = snapshot.mood();
    mood_->setText(q(label(mood)));
    mood_->setFill(moodFill(mood));
    mood_->setVisible(hasData);

    static const std::vector<double> none;
    const LiveSeries& live = model.live();
    for (MetricTile* tile : tiles_) {
        const auto series = live.find(tile->metric());
        tile->setState(snapshot, hasData, series == live.end() ? none : series->second);
    }
    circles_->setState(hasData, circleApps(snapshot.apps));
    side_->setState(snapshot, model.alerts(), model.clock().now(), hasData);
}

}  // namespace vt::ui

#include "ui/root/PageFactory.h"

#include <QVBoxLayout>

#include "records/Metric.h"
#include "state/Model.h"
#include "state/Page.h"
#include "ui/kit/Chrome.h"
#include "ui/kit/Stickers.h"
#include "ui/pages/AlertsPage.h"
#include "ui/pages/AppsPage.h"
#include "ui/pages/MetricPage.h"
#include "ui/pages/OverviewPage.h"
#include "ui/pages/SettingsPage.h"
#include "ui/root/PageTitles.h"

namespace vt::ui {
namespace {

// A page whose view is not part of this build yet: its header alone, so the window still says where
// it is.
QWidget* headerOnly(const Page& page, QWidget* parent) {
    auto* scroll = new PageScroll(nullptr, parent);
    scroll->add(new PageHeader(stickerOf(page), QString(), pageTitle(page), std::nullopt));
    return scroll;
}

}  // namespace

QWidget* makePage(Model& model, const Page& page, QWidget* parent) {
    switch (page.kind) {
        case Page::Kind::overview: return new OverviewPage(model, parent);
        case Page::Kind::apps: return new AppsPage(model, parent);
        case Page::Kind::agents: return headerOnly(page, parent);
        case Page::Kind::metric: return new MetricPage(model, page.metric, parent);
        case Page::Kind::sensors: return headerOnly(page, parent);
        case Page::Kind::alerts: return new AlertsPage(model, parent);
        case Page::Kind::settings: return new SettingsPage(model, parent);
    }
    return headerOnly(page, parent);
}

}  // namespace vt::ui

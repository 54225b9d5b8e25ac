// page-shots takes its pictures of the alerts page as the window draws it: every alert row at the height
// its wrapped title and detail ask for, their descenders whole, however few turns of the event loop
// its waits happened to hold.
#include <gtest/gtest.h>

#include "Shot.h"
#include "UiFixtures.h"
#include "state/ModelFixture.h"
#include "state/Settings.h"
#include "ui/kit/core/Render.h"
#include "ui/kit/core/Text.h"
#include "ui/pages/alerts/AlertRow.h"
#include "ui/pages/alerts/AlertsPage.h"

namespace vt::ui {
namespace {

// Alerts whose titles and details wrap and hang below their baselines ("y", "g", "p").
std::vector<AlertEvent> wrappingAlerts(Date now) {
    std::vector<AlertEvent> out;
    for (int i = 0; i < 6; ++i) {
        AlertEvent a;
        a.kind = i % 2 ? AlertEvent::Kind::memoryGrowth : AlertEvent::Kind::heat;
        a.date = now - std::chrono::minutes(7 * (i + 1));
        a.title = "Syncing your gallery kept every graphics core busy for a very long time, and it's going on";
        a.detail = "Typography, hyphenation and glyph shaping pay for every page; quitting stops it gracefully, "
                   "paying nothing for the agreeably young images it already copied yesterday.";
        out.push_back(a);
    }
    return out;
}

TEST(PageShots, AlertRowsArePicturedAsTheWindowDrawsThem) {
    for (const Theme& t : {Theme::night, Theme::paper}) {
        SCOPED_TRACE(t.dark ? "night" : "paper");
        vt::test::ModelFixture f;
        f.settings.setValue(settingsKey::alerts, encodeAlerts(wrappingAlerts(f.clock.now())));
        f.make();
        AlertsPage page(*f.model);
        // No time to wait: only what the shot does itself may settle the rows.
        const QImage shot = shots::shotOf(&page, t, QSize(1180, 780), shots::Waits{0, 0});
        ASSERT_FALSE(page.rows().empty());
        for (const AlertRow* row : page.rows())
            for (const Text* text : {row->titleText(), row->detailText()}) {
                if (!text->isVisibleTo(row)) continue;
                EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
            }
        // Settled as long as the window would be, the page draws what the picture shows.
        test::settleLayouts(20);
        EXPECT_TRUE(shot == renderWidget(&page, 2, t.bg()));
    }
}

}  // namespace
}  // namespace vt::ui

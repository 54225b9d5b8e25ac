#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVBoxLayout>

#include "UiFixtures.h"
#include "UiProbe.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Render.h"
#include "ui/kit/core/Text.h"
#include "ui/pages/overview/AlertCard.h"

namespace vt::ui {
namespace {

using test::at;
using test::near;
using test::sentinel;

const Date now = dateFromUnix(1'734'170'400);

AlertEvent alertAt(double secondsAgo, std::string title = "Firefox is using a lot of CPU",
                   std::string detail = "Above 80% for 3 minutes") {
    AlertEvent e;
    e.date = now - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(secondsAgo));
    e.title = std::move(title);
    e.detail = std::move(detail);
    return e;
}


TEST(AlertCard, CaptionTellsTheAge) {
    const struct {
        double ago;
        const char* caption;
    } cases[] = {
        {0, "Alert · just now"},
        {44, "Alert · just now"},
        {-600, "Alert · just now"},  // dated ahead of the clock
        {45, "Alert · 45 s ago"},
        {300, "Alert · 5 min ago"},
        {2 * 3600 + 15 * 60, "Alert · 2 h 15 min ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(AlertCard::captionText(alertAt(c.ago), now), c.caption) << c.ago;
    // The caption widget shows it (upper-cased when drawn), and a new alert or time replaces it.
    AlertCard card(alertAt(300), now);
    EXPECT_EQ(card.caption()->text(), "Alert · 5 min ago");
    card.setAlert(alertAt(300), now + std::chrono::minutes(5));
    EXPECT_EQ(card.caption()->text(), "Alert · 10 min ago");
}

const std::string longTitle =
    "A process named cc1plus has been using more than four cores for the last ten minutes while the "
    "battery drains and the fans are at full speed";
const std::string longDetail =
    "It started at 10:02 from a build in ~/src/project and has written 3.2 GB since. Other apps slowed "
    "down meanwhile. Quitting it would end the build; the compiler restarts where it stopped next time. "
    "The alert comes back only when it happens again after the mute ends or tomorrow.";

TEST(AlertCard, TitleWholeDetailCutAfterThreeLines) {
    test::InColumn<AlertCard> c(new AlertCard(alertAt(120, longTitle, longDetail), now), 230, 600);
    const Text* title = c.widget->titleText();
    const Text* detail = c.widget->detailText();
    // The title has every line it needs.
    EXPECT_GT(title->height(), 3 * 16);
    EXPECT_EQ(title->height(), int(std::ceil(textHeightForWidth(title->text(), title->style(), title->width()))));
    TextStyle unlimited = detail->style();
    unlimited.lineLimit = 0;
    // The detail needs more than three lines and shows three.
    const double full = textHeightForWidth(detail->text(), unlimited, detail->width());
    const TextLayoutResult shown = layoutText(detail->text(), detail->style(), detail->width());
    EXPECT_EQ(shown.lines.size(), 3u);
    EXPECT_TRUE(shown.elided);
    EXPECT_LT(detail->height(), full);
    // Padding 12 around a column spaced by 5.
    EXPECT_EQ(title->x(), AlertCard::padding);
    EXPECT_EQ(title->width(), 230 - 2 * AlertCard::padding);
    // The detail's lines start 5 below the title; the gap is the detail's own, so a card too short for
    // any line of it keeps no gap for it either.
    EXPECT_EQ(detail->geometry().bottom() + 1 - detail->heightForWidth(detail->width()) - title->geometry().bottom() - 1, 5);
    EXPECT_EQ(c.widget->height() - detail->geometry().bottom() - 1, AlertCard::padding);
}

// Offered less height than it asks for (a short side column), the card keeps its title whole and the
// detail gives way: it never draws over the title.
TEST(AlertCard, AShortCardKeepsItsTitleAndTheDetailGivesWay) {
    AlertCard card(alertAt(120, longTitle, longDetail), now);
    const int asked = card.heightForWidth(230);
    ASSERT_GT(asked, 0);
    for (int height = asked; height >= asked / 2; height -= 6) {
        SCOPED_TRACE(height);
        card.resize(230, height);
        renderWidget(&card, 1);
        const Text* title = card.titleText();
        const Text* detail = card.detailText();
        EXPECT_EQ(title->height(), title->heightForWidth(title->width()));
        EXPECT_FALSE(detail->geometry().intersects(title->geometry()))
            << "detail at " << detail->y() << ", " << detail->height() << " high; title ends at "
            << title->geometry().bottom();
    }
}

TEST(AlertCard, PeachWithAnEdgeInEitherPalette) {
    test::InColumn<AlertCard> c(new AlertCard(alertAt(60), now), 240, 600);
    for (const Theme& t : {Theme::night, Theme::paper}) {
        SCOPED_TRACE(t.dark);
        setTheme(&c.host, t);
        const QImage img = renderWidget(c.widget, 2, sentinel);
        EXPECT_TRUE(near(at(img, 0.25, 20), t.edge()));
        EXPECT_TRUE(near(at(img, 4, 4), Theme::peach()));
        EXPECT_TRUE(near(at(img, 230, c.widget->height() - 4), Theme::peach()));
        EXPECT_EQ(c.widget->titleText()->effectiveColor(), Theme::onPastel());
    }
}

TEST(AlertCard, ATapAnywhereIsReported) {
    test::Window w({260, 200});
    auto* card = new AlertCard(alertAt(60), now, &w.root);
    card->setGeometry(0, 0, 240, card->heightForWidth(240) > 0 ? card->heightForWidth(240) : 100);
    ASSERT_TRUE(w.show());
    QSignalSpy taps(card, &AlertCard::clicked);
    w.click(w.map(card, {120, 4}));                      // on the padding
    w.click(w.map(card, card->titleText()->geometry().center()));  // on the title
    EXPECT_EQ(taps.count(), 2);
    // A press that leaves the card before it is let go is no tap.
    w.press(w.map(card, {120, 4}));
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(120, 150));
    EXPECT_EQ(taps.count(), 2);
}

}  // namespace
}  // namespace vt::ui

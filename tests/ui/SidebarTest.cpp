/*
 * Checks the sidebar's figures, counts, badges and selection, and the recording card beneath the
 * same roof. The static helpers, such as Sidebar::value and RecordingCard::period, are called
 * directly on hand-made input. Tests of the live window go through a RootFixture: show it, deliver
 * a sample, click or change the model, then settle() before reading the widgets again. The last
 * two tests do without the window and build a RecordingCard on a model whose HistoryStore cannot
 * record. There the store is flushed and the main queue drained before the card is built, so the
 * card meets the store's final condition.
 */
#include <gtest/gtest.h>

#include "RootFixture.h"
#include "fmt/Fmt.h"
#include "support/ScratchDisk.h"
#include "ui/kit/Labels.h"
#include "ui/kit/core/Text.h"
#include "ui/root/RecordingCard.h"
#include "ui/root/Sidebar.h"
#include "ui/root/SidebarItem.h"

namespace vt::ui {
namespace {

using test::RootFixture;

// The figures are picked so that sums and rounding show. Memory is app plus wired, 6 + 2 = 8.00 GB
// in units of 2^30. Disk is read plus write, 1.5 million bytes a second, or 12.0 Mb/s after
// multiplying by 8. Network is 900 + 100 = 1 KB/s, and the battery's 81.6 rounds up to 82%.
Snapshot reading() {
    Snapshot s;
    s.cpu.total = 0.42;
    s.memory.app = 6ull << 30;
    s.memory.wired = 2ull << 30;
    s.gpu.utilization = 0.07;
    s.disk.readRate = 1'000'000;
    s.disk.writeRate = 500'000;
    s.network.inRate = 900;
    s.network.outRate = 100;
    s.battery.present = true;
    s.battery.percent = 81.6;
    s.sensors.cpu = 46.2;
    return s;
}

// Each metric's reading, in bytes and in bits, and the heat without any sensor.
TEST(Sidebar, EachMetricReadsItsFigure) {
    struct Case {
        Metric metric;
        bool bits;
        const char* text;
    };
    const Case cases[] = {
        {Metric::cpu, false, "42%"},
        {Metric::memory, false, "8.00 GB"},
        {Metric::gpu, false, "7%"},
        {Metric::disk, false, "1.5 MB/s"},
        {Metric::disk, true, "12.0 Mb/s"},
        {Metric::network, false, "1 KB/s"},
        {Metric::network, true, "8 Kb/s"},
        {Metric::battery, false, "82%"},
        {Metric::heat, false, "46°"},
    };
    const Snapshot s = reading();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(title(c.metric)) + (c.bits ? " in bits" : ""));
        // The unit is a global switch, not an argument of value(), so it has to be set before each
        // call.
        Fmt::bits = c.bits;
        EXPECT_EQ(Sidebar::value(c.metric, s), QString::fromUtf8(c.text));
    }
    // Put back for the tests that run later in this process, which would otherwise read their
    // rates in bits.
    Fmt::bits = false;
    Snapshot cold = reading();
    cold.sensors = {};
    EXPECT_EQ(Sidebar::value(Metric::heat, cold), "No sensors");
    // One reading other than the CPU's is enough to change the answer: the machine has sensors,
    // just not the one this row shows.
    cold.sensors.battery = 32;
    EXPECT_EQ(Sidebar::value(Metric::heat, cold), "No CPU sensor");
    Snapshot noGpu = reading();
    // The utilization of 0.07 is still set, so this shows that absence wins over a leftover
    // figure.
    noGpu.gpu.present = false;
    EXPECT_EQ(Sidebar::value(Metric::gpu, noGpu), "None");
}

TEST(Sidebar, BeforeTheFirstSampleNothingIsCountedAndTheBatteryIsListed) {
    RootFixture x;
    ASSERT_TRUE(x.show());
    Sidebar* bar = x.root->sidebar();
    for (const auto& [page, item] : bar->items()) {
        SCOPED_TRACE(item->title().toStdString());
        EXPECT_TRUE(item->isVisible());
        // No value at all, which differs from a zero: nothing has been measured yet.
        EXPECT_FALSE(item->value());
    }
    EXPECT_DOUBLE_EQ(bar->card()->dotOpacity(), 0.3);

    // This machine has no battery: the first sample takes its row away, and the dot lights.
    AppUsage entry = test::appOf("Files", {});
    // Only this app has a desktop entry; the two delivered beside it have none, yet the count
    // below is 3.
    entry.bundlePath = "/usr/share/applications/org.gnome.Nautilus.desktop";
    x.deliver({entry, test::appOf("sleep", {}), test::appOf("make", {})});
    EXPECT_FALSE(bar->item(Page::metricPage(Metric::battery))->isVisible());
    EXPECT_TRUE(bar->item(Page::metricPage(Metric::cpu))->isVisible());
    EXPECT_EQ(bar->item(Page::metricPage(Metric::cpu))->value(), "0%");
    // Every row the apps page lists counts, with a desktop entry or without one; none reads "0".
    EXPECT_EQ(bar->item(Page::apps())->value(), "3");
    // Each delivery replaces the apps of the one before, so the count falls from 3 to 1 and then
    // to 0 instead of adding up.
    x.deliver({test::appOf("sleep", {})});
    EXPECT_EQ(bar->item(Page::apps())->value(), "1");
    x.deliver({});
    EXPECT_EQ(bar->item(Page::apps())->value(), "0");
    // No coding-agent session: no count at all, not "0".
    EXPECT_FALSE(bar->item(Page::agents())->value());
    EXPECT_DOUBLE_EQ(bar->card()->dotOpacity(), 1.0);

    // The same session is put in twice, and the row reads 2: it counts entries and does not merge
    // those with equal process ids.
    AgentSession session;
    session.pid = 4242;
    session.tool = "Claude Code";
    auto s = x.f.sample();
    s->agents = {session, session};
    // The sample is edited by hand and goes straight to the sampler, so settle() has to be called
    // here before the row is read.
    x.f.sampler.deliver(s);
    x.settle();
    EXPECT_EQ(bar->item(Page::agents())->value(), "2");
}

TEST(Sidebar, UnreadAlertsShowABadgeUntilTheAlertsPageIsShown) {
    RootFixture x(3);
    ASSERT_TRUE(x.show());
    SidebarItem* alerts = x.root->sidebar()->item(Page::alerts());
    EXPECT_EQ(alerts->value(), "3");
    EXPECT_TRUE(alerts->highlight());
    // The look comes from a static function that takes the theme, so the badge's colours are
    // compared exactly, without rendering the row.
    const SidebarItem::ValueLook badge = SidebarItem::valueLook(false, true, Theme::night);
    EXPECT_EQ(badge.text, Theme::onPastel());
    EXPECT_EQ(badge.ground, Theme::coral());

    QTest::mouseClick(alerts, Qt::LeftButton);
    x.settle();
    EXPECT_EQ(x.model().page(), Page::alerts());
    EXPECT_TRUE(alerts->isSelected());
    // Showing the page clears the count and the highlight together; the badge does not linger as a
    // 0.
    EXPECT_FALSE(alerts->value());
    EXPECT_FALSE(alerts->highlight());
}

TEST(Sidebar, TheCurrentPageIsSelectedWhoeverChangedIt) {
    RootFixture x;
    ASSERT_TRUE(x.show());
    Sidebar* bar = x.root->sidebar();
    // Gathers every selected row, not just the expected one. Comparing with a one-element list
    // then proves both that the right row is selected and that the previous one was let go.
    const auto selected = [&] {
        std::vector<Page> out;
        for (const auto& [page, item] : bar->items())
            if (item->isSelected()) out.push_back(page);
        return out;
    };
    EXPECT_EQ(selected(), std::vector<Page>{Page::overview()});
    // From elsewhere, as a notification click does.
    x.model().openAlerts();
    x.settle();
    EXPECT_EQ(selected(), std::vector<Page>{Page::alerts()});
    QTest::mouseClick(bar->item(Page::metricPage(Metric::disk)), Qt::LeftButton);
    x.settle();
    EXPECT_EQ(x.model().page(), Page::metricPage(Metric::disk));
    EXPECT_EQ(selected(), std::vector<Page>{Page::metricPage(Metric::disk)});

    // The recording card opens the settings.
    QTest::mouseClick(bar->card(), Qt::LeftButton, {}, QPoint(5, 5));
    x.settle();
    EXPECT_EQ(x.model().page(), Page::settings());
    EXPECT_EQ(selected(), std::vector<Page>{Page::settings()});
}

TEST(Sidebar, TheRecordingCardNamesTheRetention) {
    // Only 30, 90 and 180 have wordings of their own. Other values, even 7 and 0, fall through to
    // "a year".
    const std::pair<int64_t, const char*> periods[] = {{30, "30 days"}, {90, "90 days"}, {180, "6 months"},
                                                       {365, "a year"}, {7, "a year"},   {0, "a year"}};
    for (const auto& [days, text] : periods) EXPECT_EQ(RecordingCard::period(days), text) << days;

    RootFixture x;
    ASSERT_TRUE(x.show());
    EXPECT_EQ(x.root->sidebar()->card()->sentenceText()->text(), "Every metric and app, kept 90 days.");
    // The card already exists, so this checks that it follows a change of the setting and not only
    // the value it was built with.
    x.model().setRetentionDays(180);
    x.settle();
    EXPECT_EQ(x.root->sidebar()->card()->sentenceText()->text(), "Every metric and app, kept 6 months.");
    // The sentence wraps inside the card, which is as tall as its lines need.
    const Text* sentence = x.root->sidebar()->card()->sentenceText();
    EXPECT_GE(sentence->height(), sentence->heightForWidth(sentence->width()));
    // The height needed at this width exceeds that of the size hint, so the sentence really does
    // wrap here. Without this, the check above could pass on a sentence that fits one line.
    EXPECT_GT(sentence->heightForWidth(sentence->width()), sentence->sizeHint().height());
}

// A history that cannot record says so on the card, with the reason, and its dot stays dim once data
// flows; a history that records says what it keeps.
TEST(Sidebar, TheRecordingCardSaysWhenNothingIsRecorded) {
    vt::test::ModelFixture f;
    vt::test::TempDir taken;
    // A plain file takes the very path the store is given as its folder, so the store cannot
    // create anything inside it.
    const std::string file = taken.write("Vantory", "a file where the folder should be");
    HistoryStore history(file, f.clock);
    // Locals end in reverse order: the card goes before the model it reads, the model before the
    // history, and the history before the temporary folder.
    auto out = f.over(history);
    Model& m = *out;
    m.start();
    f.sampler.deliver(f.sample());
    history.flushNow();  // the opening answers and posts
    // Runs what the store posted to the main queue; until then the model has not been told of the
    // failure.
    f.mainQueue.drain();
    RecordingCard card(m);
    EXPECT_EQ(card.caption()->text(), "Not recording");
    EXPECT_EQ(card.sentenceText()->text(), QString::fromStdString(*history.condition().notRecording));
    // Matching the store's own text is not enough: the reason must also name the path, so the user
    // can find what is in the way.
    EXPECT_TRUE(card.sentenceText()->text().contains(QString::fromStdString(file)));
    EXPECT_EQ(card.dotOpacity(), RecordingCard::dotOpacity(false));

    // The counterpart on the fixture's own history. Both models have received a sample, so the dot
    // differs because of the recording and not because data is lacking.
    Model& recording = f.make();
    recording.start();
    f.sampler.deliver(f.sample());
    RecordingCard fine(recording);
    EXPECT_EQ(fine.caption()->text(), "Recording");
    EXPECT_EQ(fine.dotOpacity(), RecordingCard::dotOpacity(true));
}

// A history that cannot be written (a disk remounted read-only as root, a read-only file otherwise) says
// so on the card from the launch on.
TEST(Sidebar, TheRecordingCardSaysWhenTheHistoryCannotBeWritten) {
    vt::test::ModelFixture f;
    vt::test::TempDir dir;
    const std::string folder = dir / "Vantory";
    vt::test::ScratchDisk disk(folder);
    {
        // The first store creates the database and writes one sample. The inner block destroys it
        // before the file turns read-only, so the second store meets an existing history it can't
        // write.
        HistoryStore made(folder, f.clock);
        made.record(*f.sample());
        made.flushNow();
    }
    // An assertion, since with a writable file everything below would examine an ordinary history.
    ASSERT_TRUE(disk.makeReadOnly(folder + "/history.sqlite")) << "root without the right to mount";
    HistoryStore history(folder, f.clock);
    auto m = f.over(history);
    m->start();
    f.sampler.deliver(f.sample());
    history.flushNow();
    f.mainQueue.drain();
    RecordingCard card(*m);
    EXPECT_EQ(card.caption()->text(), "Not recording");
    // The sentence names the folder, although it is the file inside that is read-only.
    EXPECT_EQ(card.sentenceText()->text(),
              QString::fromStdString("The history file in " + folder + " can't be written, so nothing new is recorded."));
    EXPECT_EQ(card.dotOpacity(), RecordingCard::dotOpacity(false));
}

}  // namespace
}  // namespace vt::ui

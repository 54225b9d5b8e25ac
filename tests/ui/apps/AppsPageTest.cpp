#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QCursor>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>

#include "AppsSample.h"
#include "EventWatch.h"
#include "UiFixtures.h"
#include "state/AppSort.h"
#include "state/ModelFixture.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Chrome.h"
#include "ui/kit/Labels.h"
#include "ui/kit/core/ClickGuard.h"
#include "ui/kit/core/ReadingOrder.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/PointerHold.h"
#include "ui/kit/core/Render.h"
#include "ui/kit/core/Text.h"
#include "ui/pages/apps/AppColumns.h"
#include "ui/pages/apps/AppDetail.h"
#include "ui/pages/apps/AppRow.h"
#include "ui/pages/apps/AppsPage.h"
#include "ui/pages/apps/SearchField.h"

namespace vt::ui {
namespace {

const std::string firefox = "/usr/share/applications/firefox.desktop";

// The page over a state on fakes, in a shown window, with the three-hundred-app sample delivered.
struct AppsFixture {
    explicit AppsFixture(bool deliverSample = true, QSize size = {1180, 780}) : window(size) {
        Model& m = state.make();
        m.setWindowVisible(true);
        m.start();
        page = new AppsPage(m, &window.root);
        page->setGeometry(QRect(QPoint(0, 0), size));
        page->setReveal([this](const std::string& path) { revealed.push_back(path); });
        if (deliverSample) deliver(test::appsSample());
    }
    ~AppsFixture() {
        delete page;
        state.model.reset();
    }
    Model& model() { return *state.model; }
    void deliver(Snapshot s) {
        s.time = state.clock.now();
        state.sampler.deliver(std::make_shared<const Snapshot>(std::move(s)));
        settle();
    }
    void settle() {
        // Layout requests travel up one level per turn of the event loop.
        for (int i = 0; i < 12; ++i) QCoreApplication::processEvents();
        renderWidget(&window.root, 1);
    }
    std::vector<std::string> shownIds() const {
        std::vector<std::string> out;
        for (const AppRow* r : page->rows()) out.push_back(r->app().id);
        return out;
    }
    void type(const QString& text) {
        QLineEdit* edit = page->searchField()->editor();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        settle();
    }
    void tapRow(const std::string& id) {
        AppRow* row = page->row(id);
        ASSERT_NE(row, nullptr);
        // Straight to the row: it may lie below the visible part of the list.
        QTest::mouseClick(row->hoverRow(), Qt::LeftButton, {}, QPoint(200, 10));
        settle();
    }

    vt::test::ModelFixture state;
    test::Window window;
    AppsPage* page = nullptr;
    std::vector<std::string> revealed;
};

TEST(AppsPage, EyebrowAndHiddenNote) {
    {
        // Before the first sample: nothing counted, no note, no rows.
        AppsFixture f(false);
        EXPECT_EQ(f.page->header()->eyebrow()->text(), "0 apps · 0 processes");
        EXPECT_FALSE(f.page->note()->isVisibleTo(f.page));
        EXPECT_TRUE(f.page->rows().empty());
    }
    AppsFixture f;
    // The 300 rows listed, two of them with a desktop entry; 343 measured processes and 14 counted together.
    EXPECT_EQ(f.page->header()->eyebrow()->text(), "300 apps · 357 processes");
    EXPECT_TRUE(f.page->note()->isVisibleTo(f.page));
    EXPECT_EQ(f.page->note()->text(), "14 Linux processes are counted together as system services.");
    EXPECT_EQ(f.page->rows().size(), 300u);
    EXPECT_EQ(AppsPage::hiddenNote(5), std::nullopt);
    EXPECT_EQ(AppsPage::hiddenNote(6), "6 Linux processes are counted together as system services.");
}

TEST(AppsPage, SearchTypedKeyByKey) {
    AppsFixture f;
    ASSERT_TRUE(f.window.show());
    const struct {
        const char* typed;
        std::vector<std::string> ids;
    } cases[] = {
        {"FIRE", {firefox}},
        {"fire", {firefox}},
        // A helper's process name finds its app, not the process.
        {"web con", {firefox}},
        {"  claude\t", {"agent:Claude Code"}},
        {"tool 29", {"proc:tool29", "proc:tool290", "proc:tool291", "proc:tool292", "proc:tool293", "proc:tool294",
                     "proc:tool295", "proc:tool296", "proc:tool297", "proc:tool298", "proc:tool299"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        f.type(c.typed);
        EXPECT_EQ(f.shownIds(), c.ids);
        EXPECT_FALSE(f.page->noMatch()->isVisibleTo(f.page));
    }
    // Only blanks: everything, in order.
    f.type("   ");
    EXPECT_EQ(f.page->rows().size(), 300u);
    // No match: the search quoted exactly as typed.
    f.type("  Zed  ");
    EXPECT_TRUE(f.page->rows().empty());
    EXPECT_TRUE(f.page->noMatch()->isVisibleTo(f.page));
    EXPECT_EQ(f.page->noMatch()->text(), "Nothing running matches “  Zed  ”.");
    // The clear button empties the field, hides itself and brings every row back.
    PlainButton* clear = f.page->searchField()->clearButton();
    ASSERT_TRUE(clear->isVisibleTo(f.page));
    f.window.click(f.window.map(clear, clear->rect().center()));
    f.settle();
    EXPECT_EQ(f.page->searchField()->text(), "");
    EXPECT_FALSE(clear->isVisibleTo(f.page));
    EXPECT_EQ(f.page->rows().size(), 300u);
}

// A search longer than the list that matches nothing wraps inside the list, whole.
TEST(AppsPage, ALongSearchThatMatchesNothingStaysInTheList) {
    AppsFixture f(true, {820, 700});  // the page's width in the window at its smallest
    ASSERT_TRUE(f.window.show());
    f.type("no such thing as org.freedesktop.FileManagerThumbnailerPreviewService1org.freedesktop.FileManager");
    const Text* note = f.page->noMatch();
    ASSERT_TRUE(note->isVisibleTo(f.page));
    const QRect at(note->mapTo(f.page, QPoint(0, 0)), note->size());
    EXPECT_GE(at.left(), 0);
    EXPECT_LT(at.right(), f.page->width() - 30);  // inside the page's padding
    EXPECT_FALSE(layoutText(note->text(), note->style(), note->width()).elided);
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
}

// In a narrow window the impact bar gives the name its room first; where there is room the bar keeps its
// width. The name, cut or not, is whole in the row's tooltip.
TEST(AppRow, TheNameHasItsRoomAndItsTooltip) {
    // 756 is the row's width in the window at its smallest, 896 at its usual size.
    for (auto [width, name, impact] : {std::tuple{756.0, appColumns::nameRoom, 82.0}, {896.0, 292.0, 170.0},
                                       {700.0, 186.0, appColumns::leastImpact}, {1400.0, 796.0, 170.0}}) {
        const appColumns::Spans s = appColumns::spans(width, 0, 40);
        EXPECT_DOUBLE_EQ(s.name.width(), name) << width;
        EXPECT_DOUBLE_EQ(s.impact.width(), impact) << width;
        EXPECT_DOUBLE_EQ(s.impact.left(), s.name.right() + appColumns::spacing) << width;
        EXPECT_DOUBLE_EQ(s.cpu.left(), s.impact.right() + appColumns::spacing) << width;
    }
    AppsFixture f(true, {820, 700});
    ASSERT_TRUE(f.window.show());
    const AppRow* row = f.page->rows().front();
    const QWidget* line = row->hoverRow()->childAt(QPoint(60, row->hoverRow()->height() / 2));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->toolTip().toStdString(), row->app().name);
}

TEST(AppsPage, NetSortKeepsImpactOrderOnTies) {
    AppsFixture f;
    ASSERT_TRUE(f.window.show());
    Segmented* sort = f.page->sortControl();
    ASSERT_EQ(sort->count(), 6);
    QAbstractButton* net = sort->segment(5);
    f.window.click(f.window.map(net, net->rect().center()));
    f.settle();
    EXPECT_EQ(f.model().appSort(), AppSort::network);
    EXPECT_EQ(sort->selection(), 5);
    std::vector<AppUsage> expected = test::appsSample().apps;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const AppUsage& a, const AppUsage& b) { return a.netIn + a.netOut > b.netIn + b.netOut; });
    std::vector<std::string> ids;
    for (const AppUsage& a : expected) ids.push_back(a.id);
    EXPECT_EQ(f.shownIds(), ids);
    // The rows kept their widgets through the new order.
    AppRow* fox = f.page->row(firefox);
    f.deliver(test::appsSample());
    EXPECT_EQ(f.page->row(firefox), fox);
}

// A sample that re-sorts the list while the person aims at a row leaves every row where it was, with its
// new figures: the row under the pointer stays under it. An app that quit leaves its place; one that came
// goes below the rest. Once the pointer leaves the list, it sorts again.
// The rows the pointer's hover lights.
std::vector<const AppRow*> lit(const AppsPage& page) {
    std::vector<const AppRow*> out;
    for (const AppRow* r : page.rows())
        if (r->hoverRow()->isHovered()) out.push_back(r);
    return out;
}

// A sample that re-sorts the list, ends the app of a row above the one the pointer rests on and brings a
// new one leaves every row where it was: the app that ended leaves a gap, the newcomer comes last, and the
// row under the pointer, the only one lit, is the one a click opens. Once the pointer leaves, the list
// sorts again and the gap closes.
TEST(AppsPage, RowsHoldTheirPlacesUnderThePointer) {
    AppsFixture f;
    ASSERT_TRUE(f.window.show());
    f.deliver(test::appsSample());  // after the run's first sample, figures of a whole interval
    f.settle();
    const std::vector<std::string> before = f.shownIds();
    AppRow* aimed = f.page->rows()[2];
    const QRect aimedAt(aimed->mapTo(&f.window.root, QPoint(0, 0)), aimed->size());
    const QPoint pointer = f.window.map(aimed->hoverRow(), QPoint(200, 10));
    QTest::mouseMove(aimed->hoverRow(), QPoint(200, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return aimed->hoverRow()->underMouse(); }, vt::test::patienceMs));

    Snapshot next = test::appsSample();
    std::reverse(next.apps.begin(), next.apps.end());
    const AppUsage gone = next.apps.back();  // the first row shown
    next.apps.pop_back();
    AppUsage newcomer;
    newcomer.id = "proc:newcomer";
    newcomer.name = "newcomer";
    newcomer.cpu = 99;
    next.apps.insert(next.apps.begin(), newcomer);
    ASSERT_EQ(gone.id, before.front());
    f.deliver(next);
    std::vector<std::string> held = before;
    held.push_back(newcomer.id);
    EXPECT_EQ(f.shownIds(), held);
    EXPECT_TRUE(f.page->row(gone.id)->gone());
    EXPECT_FALSE(f.page->row(gone.id)->hoverRow()->isVisible());
    EXPECT_EQ(f.page->row(aimed->app().id), aimed);
    EXPECT_EQ(f.page->row(newcomer.id)->app().cpu, 99);
    EXPECT_EQ(QRect(aimed->mapTo(&f.window.root, QPoint(0, 0)), aimed->size()), aimedAt);
    EXPECT_EQ(lit(*f.page), std::vector<const AppRow*>{aimed});
    // A click where the pointer rests opens the app it aimed at.
    f.window.click(pointer);
    f.settle();
    EXPECT_EQ(f.model().expandedApp(), aimed->app().id);

    QTest::mouseMove(f.page->searchField(), QPoint(20, 10));
    f.settle();
    std::vector<std::string> sorted;
    for (const AppUsage& a : next.apps) sorted.push_back(a.id);
    EXPECT_EQ(f.shownIds(), sorted);
    EXPECT_EQ(f.page->row(gone.id), nullptr);
}

// The list holds for a moment after the pointer came to rest on it, not for as long as it rests: then
// the app that ended leaves no gap and the one that came takes its place in the order.
TEST(AppsPage, APointerAtRestDoesNotKeepTheListStale) {
    AppsFixture f;
    ASSERT_TRUE(f.window.show());
    f.deliver(test::appsSample());  // after the run's first sample, figures of a whole interval
    AppRow* aimed = f.page->rows()[2];
    QTest::mouseMove(aimed->hoverRow(), QPoint(200, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return aimed->hoverRow()->underMouse(); }, vt::test::patienceMs));
    Snapshot next = test::appsSample();
    const AppUsage gone = next.apps.front();
    next.apps.erase(next.apps.begin());
    AppUsage newcomer;
    newcomer.id = "proc:newcomer";
    newcomer.name = "newcomer";
    newcomer.impact = 99;
    next.apps.insert(next.apps.begin(), newcomer);
    f.deliver(next);
    ASSERT_TRUE(f.page->row(gone.id) && f.page->row(gone.id)->gone());
    ASSERT_EQ(f.shownIds().back(), newcomer.id);

    PointerHold::setRest(std::chrono::milliseconds(200));
    QTest::mouseMove(aimed->hoverRow(), QPoint(204, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        f.settle();
        return f.page->row(gone.id) == nullptr;
    }, vt::test::patienceMs));
    PointerHold::setRest(std::chrono::hours(1));
    std::vector<std::string> sorted;
    for (const AppUsage& a : f.model().sortedApps()) sorted.push_back(a.id);
    EXPECT_EQ(f.shownIds(), sorted);
    EXPECT_EQ(f.shownIds().front(), newcomer.id);
}

// A row that a sample moved takes no click for a moment, wherever the pointer came from: the click
// opens nothing rather than the app that slid under it. The moment past, a click opens the row there.
TEST(AppsPage, ARowThatMovedTakesNoClickForAMoment) {
    ClickGuard::setSpan(std::chrono::milliseconds(300));
    AppsFixture f;
    ASSERT_TRUE(f.window.show());
    f.settle();
    const QPoint at = f.window.map(f.page->rows()[1]->hoverRow(), QPoint(200, 10));
    auto allTakeClicks = [&] {
        const auto rows = f.page->rows();
        return std::all_of(rows.begin(), rows.end(), [](const AppRow* r) { return r->takesClicks(); });
    };
    ASSERT_TRUE(QTest::qWaitFor(allTakeClicks, vt::test::patienceMs)) << "the rows' first places never settled";
    Snapshot next = test::appsSample();
    std::reverse(next.apps.begin(), next.apps.end());
    for (size_t i = 0; i < next.apps.size(); ++i) next.apps[i].impact = 90.0 - double(i);
    f.deliver(next);  // the pointer is outside the list: it sorts
    const AppRow* now = nullptr;
    for (const AppRow* r : f.page->rows())
        if (QRect(f.window.map(r->hoverRow(), QPoint(0, 0)), r->hoverRow()->size()).contains(at)) now = r;
    ASSERT_NE(now, nullptr);
    f.window.click(at);
    f.settle();
    EXPECT_EQ(f.model().expandedApp(), std::nullopt) << "a click on a row that just moved under it opened it";
    ASSERT_TRUE(QTest::qWaitFor([&] { return now->takesClicks(); }, vt::test::patienceMs));
    f.window.click(at);
    f.settle();
    EXPECT_EQ(f.model().expandedApp(), now->app().id);
    ClickGuard::setSpan(std::chrono::milliseconds(0));
}

// A pointer resting on the list keeps no order of the run's first sample, whose figures rank a program
// started along with Vantory as idle: the next sample sorts the list by figures measured over a whole
// interval, and from then on the rows hold their places.
TEST(AppsPage, TheFirstSamplesOrderIsNotHeld) {
    AppsFixture f(false);
    ASSERT_TRUE(f.window.show());
    auto sample = [](double spinner, double vantory) {
        Snapshot s;
        s.cpu.cores = {0.5, 0.5};
        for (auto [id, cpu] : {std::pair{"proc:spinner", spinner}, {"proc:vantory", vantory}, {"proc:xterm", 1.0}}) {
            AppUsage a;
            a.id = id;
            a.name = std::string(id).substr(5);
            a.cpu = cpu;
            a.impact = cpu / 2;
            s.apps.push_back(a);
        }
        std::stable_sort(s.apps.begin(), s.apps.end(), [](const AppUsage& a, const AppUsage& b) { return a.impact > b.impact; });
        return s;
    };
    f.deliver(sample(0, 13));
    ASSERT_EQ(f.shownIds(), (std::vector<std::string>{"proc:vantory", "proc:xterm", "proc:spinner"}));
    QTest::mouseMove(f.page->rows()[1]->hoverRow(), QPoint(200, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.page->rows()[1]->hoverRow()->underMouse(); }, vt::test::patienceMs));
    f.deliver(sample(75, 2));
    EXPECT_EQ(f.shownIds(), (std::vector<std::string>{"proc:spinner", "proc:vantory", "proc:xterm"}));
    // That order was made of measured figures: it holds while the pointer rests.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.page->rows()[1]->hoverRow()->underMouse(); }, vt::test::patienceMs));
    f.deliver(sample(0.5, 0.2));
    EXPECT_EQ(f.shownIds(), (std::vector<std::string>{"proc:spinner", "proc:vantory", "proc:xterm"}));
}

// Rows that move under a pointer at rest (the list scrolled, the open row above grown by new processes)
// take the hover with them only as far as the pointer is on them: the row lit is the one under the
// pointer, which a click opens, and once the pointer has left the window no row is lit.
TEST(AppsPage, TheLitRowIsTheOneUnderThePointer) {
    AppsFixture f;
    ASSERT_TRUE(f.window.show());
    f.settle();
    // A row near the top is open; the pointer rests on the last row the list shows whole.
    const std::string open = f.page->rows()[2]->app().id;
    f.tapRow(open);
    ASSERT_EQ(f.model().expandedApp(), open);
    const QWidget* viewport = f.page->findChild<QScrollArea*>()->viewport();
    const QRect shown(f.window.map(viewport, QPoint(0, 0)), viewport->size());
    AppRow* aimed = nullptr;
    for (AppRow* r : f.page->rows())
        if (shown.contains(QRect(f.window.map(r->hoverRow(), QPoint(0, 0)), r->hoverRow()->size()))) aimed = r;
    ASSERT_NE(aimed, nullptr);
    ASSERT_NE(aimed->app().id, open);
    const QPoint pointer = f.window.map(aimed->hoverRow(), QPoint(200, 10));
    QTest::mouseMove(aimed->hoverRow(), QPoint(200, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lit(*f.page) == std::vector<const AppRow*>{aimed}; }, vt::test::patienceMs));
    // The row whose rectangle holds the pointer now.
    auto underPointer = [&]() -> const AppRow* {
        for (const AppRow* r : f.page->rows())
            if (r->isVisible() && QRect(f.window.map(r->hoverRow(), QPoint(0, 0)), r->hoverRow()->size()).contains(pointer)) return r;
        return nullptr;
    };
    struct Move {
        const char* what;
        std::function<void()> make;
    };
    const Move moves[] = {
        {"the open row above grown by six processes", [&] {
             Snapshot next = test::appsSample();
             auto app = std::find_if(next.apps.begin(), next.apps.end(), [&](const AppUsage& a) { return a.id == open; });
             for (int32_t pid = test::noPid(9000); pid < test::noPid(9006); ++pid) {
                 ProcessSample p;
                 p.pid = pid;
                 p.name = "worker";
                 app->pids.push_back(pid);
                 next.processes.push_back(p);
             }
             f.deliver(next);
         }},
        {"scrolled three rows on", [&] {
             QScrollBar* bar = f.page->findChild<QScrollArea*>()->verticalScrollBar();
             bar->setValue(bar->value() + 3 * aimed->height());
         }},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        const AppRow* was = underPointer();
        m.make();
        f.settle();
        const AppRow* now = underPointer();
        ASSERT_NE(now, nullptr);
        ASSERT_NE(now, was);
        EXPECT_TRUE(QTest::qWaitFor([&] { return lit(*f.page) == std::vector<const AppRow*>{now}; }, vt::test::patienceMs));
        const std::string id = now->app().id;
        f.window.click(pointer);
        f.settle();
        EXPECT_EQ(f.model().expandedApp(), id);
        f.model().setExpandedApp(std::nullopt);
        f.settle();
    }
    QCursor::setPos(QPoint(10000, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lit(*f.page).empty(); }, vt::test::patienceMs));
}

TEST(AppsPage, OneRowOpensAtATime) {
    AppsFixture f;
    ASSERT_TRUE(f.window.show());
    f.tapRow(firefox);
    EXPECT_EQ(f.model().expandedApp(), firefox);
    AppDetail* detail = f.page->row(firefox)->detail();
    ASSERT_NE(detail, nullptr);
    // The row grows by its detail, under the row proper, which keeps its height.
    const AppRow* open = f.page->row(firefox);
    EXPECT_EQ(open->hoverRow()->height(), f.page->row("system")->hoverRow()->height());
    EXPECT_GE(detail->geometry().top(), open->hoverRow()->geometry().bottom());
    EXPECT_GE(detail->height(), detail->sizeHint().height());
    // Forty processes: the busiest twelve, then the rest counted.
    const auto pids = detail->shownPids();
    ASSERT_EQ(pids.size(), 12u);
    // By percent of a core plus gigabytes: 39.5 % and 0.1 GB, then 39 %, …, and 20 % with 0.9 GB later.
    EXPECT_EQ(pids.front(), test::noPid(1001));
    EXPECT_EQ(pids.back(), test::noPid(1012));
    EXPECT_EQ(detail->moreLine()->text(), "and 28 more");
    EXPECT_TRUE(detail->moreLine()->isVisibleTo(f.page));

    f.tapRow("agent:Claude Code");
    EXPECT_EQ(f.model().expandedApp(), "agent:Claude Code");
    EXPECT_EQ(f.page->row(firefox)->detail(), nullptr);
    AppDetail* agent = f.page->row("agent:Claude Code")->detail();
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->shownPids().size(), 4u);
    EXPECT_FALSE(agent->moreLine()->isVisibleTo(f.page));
    f.tapRow("agent:Claude Code");
    EXPECT_EQ(f.model().expandedApp(), std::nullopt);

    // The open row hidden by the search and shown again is open again.
    f.tapRow(firefox);
    f.type("postgres");
    EXPECT_EQ(f.page->row(firefox), nullptr);
    f.type("");
    ASSERT_NE(f.page->row(firefox)->detail(), nullptr);
}

// The tray panel opens a row of an app that may lie far down the list: the row shows without a scroll
// of the person's, whether the page is already up or is made for it.
TEST(AppsPage, ARowOpenedFromElsewhereIsScrolledIntoView) {
    for (bool madeOpen : {false, true}) {
        SCOPED_TRACE(madeOpen ? "page made with the row open" : "row opened on the shown page");
        AppsFixture f(false);
        f.deliver(test::appsSample());
        const std::string id = f.model().sortedApps().at(250).id;
        if (madeOpen) {
            delete f.page;
            f.model().setExpandedApp(id);
            f.page = new AppsPage(f.model(), &f.window.root);
            f.page->setGeometry(0, 0, 1180, 780);
        }
        ASSERT_TRUE(f.window.show());
        f.settle();
        if (!madeOpen) f.model().setExpandedApp(id);
        f.settle();
        const AppRow* row = f.page->row(id);
        ASSERT_NE(row, nullptr);
        const QWidget* viewport = f.page->findChild<PageScroll*>()->viewport();
        const QRect seen(row->hoverRow()->mapTo(viewport, QPoint(0, 0)), row->hoverRow()->size());
        EXPECT_TRUE(viewport->rect().contains(seen)) << seen.y() << " in " << viewport->height();
    }
}

// A picture of the page with a row opened for it: later samples may have moved the row out of view, and
// the page brings it back, wherever it went.
TEST(AppsPage, TheOpenRowIsBroughtBackIntoViewWhereverSamplesMovedIt) {
    AppsFixture f(false);
    Snapshot s = test::appsSample();
    f.deliver(s);
    ASSERT_TRUE(f.window.show());
    f.settle();
    EXPECT_FALSE(f.page->showOpenRow()) << "no row is open";
    const std::string id = f.model().sortedApps().at(3).id;
    f.model().setExpandedApp(id);
    f.settle();
    const QWidget* viewport = f.page->findChild<PageScroll*>()->viewport();
    auto seen = [&] {
        const AppRow* row = f.page->row(id);
        const QRect at(row->hoverRow()->mapTo(viewport, QPoint(0, 0)), row->hoverRow()->size());
        return viewport->rect().contains(at);
    };
    ASSERT_TRUE(seen());
    // The app goes quiet and sinks to the foot of the list, far out of view.
    const auto it = std::find_if(s.apps.begin(), s.apps.end(), [&](const AppUsage& a) { return a.id == id; });
    ASSERT_NE(it, s.apps.end());
    AppUsage quiet = *it;
    quiet.impact = 0;
    s.apps.erase(it);
    s.apps.push_back(quiet);
    f.deliver(s);
    ASSERT_FALSE(seen()) << "the list keeps its place while the row moves";
    EXPECT_TRUE(f.page->showOpenRow());
    EXPECT_TRUE(seen());
    // Gone from the sample: there is no row to show.
    std::erase_if(s.apps, [&](const AppUsage& a) { return a.id == id; });
    f.deliver(s);
    EXPECT_FALSE(f.page->showOpenRow());
}

TEST(AppsPage, QuitAndRevealButtons) {
    AppsFixture f;
    ASSERT_TRUE(f.window.show());
    // A root job its login left when it closed: taken for the system's only for want of a sign of whose.
    Snapshot s = test::appsSample();
    AppUsage& left = s.apps.at(10);
    left.id = "system:vt-job";
    left.isSystem = left.leftBehind = true;
    f.deliver(s);
    // A button that cannot quit says why when the pointer rests on it; one that can says nothing more.
    const struct {
        std::string id;
        const char* label;
        bool enabled;
        bool reveal;
        QString help;  // its start: the other user's name depends on the machine's accounts
    } cases[] = {
        {"system", "Can't quit", false, false, "Part of Linux, which needs it running."},
        {"system:vt-job", "Can't quit", false, false,
         "Left running when its session ended; nothing shows that you started it."},
        {"/usr/share/applications/postgres.desktop", "Quit…", false, true, "Its processes belong to "},
        {"proc:vantory", "Quit…", false, false, "This is Vantory itself: quit it from its own menu."},
        {"agent:Claude Code", "Quit…", true, false, ""},
        {firefox, "Quit…", true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        f.model().setExpandedApp(c.id);
        f.settle();
        AppDetail* d = f.page->row(c.id)->detail();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->quitButton()->label(), c.label);
        EXPECT_EQ(d->quitButton()->isEnabled(), c.enabled);
        EXPECT_EQ(d->revealButton()->isVisibleTo(f.page), c.reveal);
        const QString help = d->quitButton()->toolTip();
        EXPECT_TRUE(c.help.isEmpty() ? help.isEmpty() : help.startsWith(c.help)) << help.toStdString();
        EXPECT_EQ(d->quitButton()->accessibleDescription(), help);
    }
    // The tooltip is shown over the grey button too.
    f.model().setExpandedApp("/usr/share/applications/postgres.desktop");
    f.settle();
    AppDetail* grey = f.page->row("/usr/share/applications/postgres.desktop")->detail();
    ASSERT_NE(grey, nullptr);
    QHelpEvent ask(QEvent::ToolTip, QPoint(4, 4), grey->quitButton()->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(grey->quitButton(), &ask);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, vt::test::patienceMs));
    EXPECT_TRUE(QToolTip::text().startsWith("Its processes belong to ")) << QToolTip::text().toStdString();
    EXPECT_TRUE(QToolTip::text().endsWith("; Vantory quits only your own.")) << QToolTip::text().toStdString();
    QToolTip::hideText();
    f.model().setExpandedApp(firefox);
    f.settle();
    // Firefox is open: reveal hands its desktop entry over; quit only asks.
    AppDetail* d = f.page->row(firefox)->detail();
    f.window.click(f.window.map(d->revealButton(), d->revealButton()->rect().center()));
    EXPECT_EQ(f.revealed, std::vector<std::string>{firefox});
    EXPECT_EQ(d->revealButton()->label(), "Show in file manager");
    f.window.click(f.window.map(d->quitButton(), d->quitButton()->rect().center()));
    ASSERT_TRUE(f.model().quitRequest().has_value());
    EXPECT_EQ(f.model().expandedApp(), firefox);
    EXPECT_EQ(f.model().page(), Page::overview());
}

// By keys alone, as a person without a pointer has the page: a search found by typing says how much it
// found, the row it leaves is the next stop, reads its app and figures, opens with Return, and its
// buttons come right after it; Space closes it again.
TEST(AppsPage, ARowIsFoundReadAndOpenedByKeys) {
    AppsFixture f;
    ASSERT_TRUE(f.window.show());
    f.type("fire");
    EXPECT_EQ(f.page->searchField()->editor()->accessibleDescription(), "1 app matches");
    ASSERT_EQ(f.shownIds(), std::vector<std::string>{firefox});
    HoverRow* row = f.page->row(firefox)->hoverRow();
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(row);
    EXPECT_EQ(read->role(), QAccessible::ListItem);
    EXPECT_EQ(read->text(QAccessible::Name), "Firefox");
    const QString figures = read->text(QAccessible::Description);
    for (const char* part : {"39 helpers, ", "Impact ", "CPU 48%", "Memory 2.79 GB", "Power ", "Network 120 KB/s"})
        EXPECT_TRUE(figures.contains(QLatin1String(part))) << figures.toStdString();
    EXPECT_FALSE(read->state().expanded);

    const std::vector<QWidget*> closed = tabStops(f.page);
    ASSERT_GE(closed.size(), 2u);
    EXPECT_EQ(closed[closed.size() - 2], f.page->searchField()->editor());
    EXPECT_EQ(closed.back(), row);
    row->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row, Qt::Key_Return);
    f.settle();
    EXPECT_EQ(f.model().expandedApp(), firefox);
    EXPECT_TRUE(read->state().expanded);
    AppDetail* d = f.page->row(firefox)->detail();
    ASSERT_NE(d, nullptr);
    const std::vector<QWidget*> open = tabStops(f.page);
    EXPECT_EQ(std::vector<QWidget*>(open.end() - 3, open.end()),
              (std::vector<QWidget*>{row, d->revealButton(), d->quitButton()}));
    QTest::keyClick(row, Qt::Key_Space);
    f.settle();
    EXPECT_EQ(f.model().expandedApp(), std::nullopt);
    f.type("zzz");
    EXPECT_EQ(f.page->searchField()->editor()->accessibleDescription(), "Nothing running matches “zzz”.");
}

// What a screen reader says of a row after its name: a dash is no word.
TEST(AppRow, SpokenFigures) {
    const struct {
        AppRow::Figures figures;
        QString said;
    } cases[] = {
        {{"12%", "1.2 GB", "0.4 W", "3 KB/s"},
         "Command-line tool, Impact 42, CPU 12%, Memory 1.2 GB, Power 0.4 W, Network 3 KB/s"},
        {{"<1%", "8 MB", "–", "–"}, "Command-line tool, Impact 42, CPU <1%, Memory 8 MB, Power not measured, Network none"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppRow::spoken("Command-line tool", 41.6, c.figures), c.said);
}

TEST(AppRow, Descriptions) {
    auto app = [](std::string id, int pids) {
        AppUsage a;
        a.id = std::move(id);
        for (int i = 0; i < pids; ++i) a.pids.push_back(100 + i);
        return a;
    };
    struct Case {
        AppUsage app;
        const char* text;
    };
    std::vector<Case> cases;
    cases.push_back({app("system", 5), "Processes Linux keeps private, counted together"});
    AppUsage sys = app("/usr/share/applications/nautilus.desktop", 1);
    sys.isSystem = true;
    sys.gpu = 0.5;
    cases.push_back({sys, "Part of Linux"});
    sys.pids = {1, 2, 3};
    cases.push_back({sys, "Part of Linux · 3 processes"});
    // A job its login left: taken for the system's for want of a sign of whose, not said to be its.
    AppUsage left = app("system:nohup", 1);
    left.isSystem = left.leftBehind = true;
    cases.push_back({left, "Left running when its session ended"});
    left.pids = {1, 2};
    cases.push_back({left, "Left running when its session ended · 2 processes"});
    cases.push_back({app("agent:Codex", 1), "coding agent"});
    cases.push_back({app("agent:Claude Code", 4), "3 helpers · coding agent"});
    cases.push_back({app("proc:a", 2), "1 helper"});
    AppUsage gpu = app("proc:g", 1);
    gpu.gpu = 0.009;
    gpu.bundleID = "org.example.G";
    cases.push_back({gpu, "org.example.G"});
    gpu.gpu = 0.01;
    cases.push_back({gpu, "GPU 1%"});
    AppUsage writer = app("proc:w", 1);
    writer.diskWrite = 999'999;
    writer.path = "/usr/bin/rsync";
    cases.push_back({writer, "Command-line tool"});  // a program of /usr/bin is no service of the system's
    writer.diskWrite = 1'000'000;
    cases.push_back({writer, "writing 1.0 MB/s"});
    AppUsage tool = app("proc:t", 1);
    tool.path = "/home/me/bin/t";
    cases.push_back({tool, "Command-line tool"});
    tool.path.reset();
    cases.push_back({tool, "Command-line tool"});
    tool.pids = {1, 2, 3};
    cases.push_back({tool, "2 helpers"});
    for (const Case& c : cases) EXPECT_EQ(AppRow::describe(c.app), c.text) << c.app.id;
}

TEST(AppRow, FiguresAndBar) {
    AppUsage a;
    a.cpu = 250;
    a.memory = 2'000'000'000;
    a.energy = 3.5;
    EXPECT_EQ(AppRow::figures(a), (AppRow::Figures{"250%", "1.86 GB", "3.5 W", "–"}));
    // A computer that reports no power gives no app a share of it: a dash, not a measured 0 W.
    a.energy = 0;
    EXPECT_EQ(AppRow::figures(a, false), (AppRow::Figures{"250%", "1.86 GB", "–", "–"}));
    a.cpu = 0.4;
    a.isSystem = true;
    a.netIn = 1;
    EXPECT_EQ(AppRow::figures(a), (AppRow::Figures{"<1%", "1.86 GB", "–", "1 B/s"}));
    EXPECT_DOUBLE_EQ(AppRow::impactFraction(0.4, 0.8), 0.4);
    EXPECT_DOUBLE_EQ(AppRow::impactFraction(25, 50), 0.5);
}

// Rows that move (here by a new sort) repaint over the list's own opaque ground: the page under the
// list is not drawn again, and the screen shows what a page made with that order shows.
TEST(AppsPage, RowsThatMoveRepaintOverTheListAlone) {
    for (Theme theme : {Theme::night, Theme::paper}) {
        AppsFixture f;
        // Shown in the other theme first: the list's ground follows a switch.
        setTheme(&f.window.root, Theme(!theme.dark));
        ASSERT_TRUE(f.window.show());
        f.settle();
        setTheme(&f.window.root, theme);
        f.settle();
        const std::vector<std::string> before = f.shownIds();
        QRegion painted;
        {
            test::EventWatch watch(f.page);
            f.model().setAppSort(AppSort::memory);
            for (int i = 0; i < 12; ++i) QCoreApplication::processEvents();
            painted = watch.painted;
        }
        ASSERT_NE(f.shownIds(), before);
        const QWidget* viewport = f.page->rows().front()->parentWidget()->parentWidget()->parentWidget();
        const QRect list(viewport->mapTo(f.page, QPoint(0, 0)), viewport->size());
        EXPECT_FALSE(painted.intersects(list.adjusted(2, 2, -2, -2)));

        AppsFixture fresh;
        setTheme(&fresh.window.root, theme);
        fresh.model().setAppSort(AppSort::memory);
        ASSERT_TRUE(fresh.window.show());
        fresh.settle();
        auto screen = [](QWidget& w) { return w.screen()->grabWindow(w.winId()).toImage(); };
        EXPECT_EQ(screen(f.window.root), screen(fresh.window.root)) << (theme.dark ? "night" : "paper");
        // The list's ground, beside the first row's chevron, is the theme's panel.
        const QPoint ground = viewport->mapTo(&f.window.root, QPoint(viewport->width() - 6, 10));
        EXPECT_EQ(screen(f.window.root).pixelColor(ground), theme.panel()) << (theme.dark ? "night" : "paper");
    }
}

// An open row's detail takes every sample: only the figure that changed is drawn again, and the
// screen shows what a detail opened on that sample shows.
TEST(AppDetail, ASampleRepaintsOnlyTheProcessFigureThatChanged) {
    auto changed = [] {
        Snapshot s = test::appsSample();
        for (ProcessSample& p : s.processes)
            if (p.pid == test::noPid(1005)) p.memory = 150'000'000;
        return s;
    };
    AppsFixture f;
    ASSERT_TRUE(f.window.show());
    f.tapRow(firefox);
    AppDetail* detail = f.page->row(firefox)->detail();
    ASSERT_NE(detail, nullptr);
    auto watch = std::make_unique<test::EventWatch>(detail);
    // Delivered and drawn as the running program does, without the fixture's rendering of the window.
    Snapshot next = changed();
    next.time = f.state.clock.now();
    f.state.sampler.deliver(std::make_shared<const Snapshot>(std::move(next)));
    for (int i = 0; i < 12; ++i) QCoreApplication::processEvents();
    const QRegion painted = watch->painted;
    const int paints = watch->paints;
    watch.reset();
    EXPECT_GE(paints, 1);
    // One figure of one process row: far less than a row's height, and nowhere near the strip above.
    EXPECT_LT(painted.boundingRect().height(), 30);
    EXPECT_LT(painted.boundingRect().width(), 120);
    EXPECT_GT(painted.boundingRect().top(), detail->processList()->geometry().top());

    AppsFixture fresh(false);
    fresh.model().setExpandedApp(firefox);
    fresh.deliver(changed());
    ASSERT_TRUE(fresh.window.show());
    fresh.settle();
    auto screen = [](QWidget& w) { return w.screen()->grabWindow(w.winId()).toImage(); };
    EXPECT_EQ(screen(f.window.root), screen(fresh.window.root));
}

TEST(AppDetail, StripTexts) {
    AppUsage a;
    a.diskWrite = 2'500'000;
    a.netIn = 12'000;
    a.netOut = 3'000;
    EXPECT_EQ(AppDetail::diskText(a), "0 B/s read · 2.5 MB/s write");
    EXPECT_EQ(AppDetail::networkText(a), "↓ 12 KB/s · ↑ 3 KB/s");
    a.gpu = 0.25;
    EXPECT_EQ(AppDetail::gpuText(a, true), "25%");
    EXPECT_EQ(AppDetail::gpuText(a, false), "–");
    EXPECT_EQ(AppDetail::moreText(12), "");
    EXPECT_EQ(AppDetail::moreText(13), "and 1 more");
}

TEST(SearchField, BorderFollowsTheFocus) {
    test::Window window({400, 100});
    auto* field = new SearchField("Find an app or process", &window.root);
    auto* other = new QLineEdit(&window.root);
    other->move(0, 60);
    ASSERT_TRUE(window.show());
    EXPECT_EQ(field->width(), SearchField::fixedWidth);
    EXPECT_FALSE(field->clearButton()->isVisibleTo(field));
    window.click(window.map(field->editor(), {5, 5}));
    EXPECT_TRUE(field->isFocused());
    // A lone space shows the clear button.
    QTest::keyClick(field->editor(), Qt::Key_Space);
    EXPECT_TRUE(field->clearButton()->isVisibleTo(field));
    window.click(window.map(other, {5, 5}));
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(field->width(), SearchField::fixedWidth);
}

}  // namespace
}  // namespace vt::ui

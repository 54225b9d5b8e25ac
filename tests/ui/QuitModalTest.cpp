#include <gtest/gtest.h>

#include <QAccessible>

#include <QDir>
#include <QSignalSpy>

#include <climits>
#include <filesystem>

#include "RootFixture.h"
#include "sampler/LiveProcess.h"
#include "support/TestSupport.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Chrome.h"
#include "ui/kit/Panels.h"
#include "ui/kit/core/ClickGuard.h"
#include "ui/kit/core/ReadingOrder.h"
#include "ui/kit/core/Text.h"
#include "ui/root/QuitModal.h"

namespace vt::ui {
namespace {

using test::RootFixture;

AppUsage mail(int processes) {
    AppUsage a;
    a.name = "Mail";
    for (int i = 0; i < processes; ++i) a.pids.push_back(vt::test::noPid(1000 + i));
    return a;
}

AgentSession session(std::optional<std::string> folder, bool serverStays = false,
                     std::optional<std::string> terminal = std::nullopt, bool interfacesStay = false,
                     std::vector<std::string> alsoIn = {}) {
    AgentSession s;
    s.alsoIn = std::move(alsoIn);
    s.pid = vt::test::noPid(77);
    s.tool = "Codex";
    s.folder = std::move(folder);
    s.serverStays = serverStays;
    s.terminal = std::move(terminal);
    s.interfacesStay = interfacesStay;
    return s;
}

TEST(QuitModal, TextsByTarget) {
    const std::string home = QDir::homePath().toStdString();
    struct Case {
        QuitRequest request;
        size_t ending;  // how many of its processes the quit ends
        const char* caption;
        const char* heading;
        const char* explanation;
        const char* polite;
        size_t separate = 1;  // of those, how many were started apart from the others
        size_t along = 0;     // what ends along, running in its terminals
        size_t terminals = 1;
    };
    const Case cases[] = {
        {QuitRequest(mail(1)), 1, "Quit app", "Quit Mail?",
         "Mail will be sent the terminate signal (SIGTERM). Most apps close cleanly, but it may not ask about unsaved work.", "Quit"},
        {QuitRequest(mail(0)), 0, "Quit app", "Quit Mail?",
         "Mail will be sent the terminate signal (SIGTERM). Most apps close cleanly, but it may not ask about unsaved work.", "Quit"},
        {QuitRequest(mail(2)), 2, "Quit app", "Quit Mail?", "This closes Mail and its 1 helper.", "Quit"},
        {QuitRequest(mail(3)), 3, "Quit app", "Quit Mail?", "This closes Mail and its 2 helpers.", "Quit"},
        {QuitRequest(mail(1201)), 1201, "Quit app", "Quit Mail?", "This closes Mail and its 1200 helpers.", "Quit"},
        // Of eight processes, five run under another user and stay running.
        {QuitRequest(mail(8)), 3, "Quit app", "Quit Mail?", "This closes Mail and its 2 helpers.", "Quit"},
        // Programs of one name started apart from each other, some with helpers of their own.
        {QuitRequest(mail(2)), 2, "Quit app", "Quit Mail?", "This closes 2 separate Mail processes.", "Quit", 2},
        {QuitRequest(mail(5)), 5, "Quit app", "Quit Mail?",
         "This closes 2 separate Mail processes and their 3 helpers.", "Quit", 2},
        {QuitRequest(mail(4)), 4, "Quit app", "Quit Mail?",
         "This closes 3 separate Mail processes and their 1 helper.", "Quit", 3},
        {QuitRequest(mail(2)), 1, "Quit app", "Quit Mail?",
         "Mail will be sent the terminate signal (SIGTERM). Most apps close cleanly, but it may not ask about unsaved work.", "Quit"},
        {QuitRequest(session(home)), 3, "End session", "End this Codex session?",
         "This ends the session in ~ and everything it started.", "End"},
        {QuitRequest(session(home + "/src/vantory")), 1, "End session", "End this Codex session?",
         "This ends the session in ~/src/vantory and everything it started.", "End"},
        {QuitRequest(session(std::nullopt)), 1, "End session", "End this Codex session?",
         "This ends the session in its folder and everything it started.", "End"},
        {QuitRequest(session(home + "/projc", true)), 2, "End session", "End this Codex session?",
         "This ends the session in ~/projc and what Codex runs for it. Codex's background server keeps running for "
         "its other sessions.",
         "End"},
        // Two sessions of one folder are told apart by their terminals; one whose Codex window is not told
        // leaves the windows that may show it running.
        {QuitRequest(session(home + "/p", true, "pts/3")), 2, "End session", "End this Codex session?",
         "This ends the session in ~/p on pts/3 and what Codex runs for it. Codex's background server keeps running "
         "for its other sessions.",
         "End"},
        {QuitRequest(session(home + "/p", true, std::nullopt, true)), 1, "End session", "End this Codex session?",
         "This ends what Codex runs for the session in ~/p. The Codex windows that may show it keep running.", "End"},
        // A terminal: what runs in it ends too, and the sentence counts it.
        {QuitRequest(mail(1)), 1, "Quit app", "Quit Mail?",
         "Mail will be sent the terminate signal (SIGTERM). Most apps close cleanly, but it may not ask about unsaved "
         "work. 2 processes running in its terminal end with it.", "Quit", 1, 2},
        {QuitRequest(mail(2)), 2, "Quit app", "Quit Mail?",
         "This closes Mail and its 1 helper. 1 process running in its terminal ends with it.", "Quit", 1, 1},
        {QuitRequest(mail(1)), 1, "Quit app", "Quit Mail?",
         "Mail will be sent the terminate signal (SIGTERM). Most apps close cleanly, but it may not ask about unsaved "
         "work. 5 processes running in its terminals end with it.", "Quit", 1, 5, 3},
        // A session open in several windows names each of them, for each of them ends.
        {QuitRequest(session(home + "/p", false, "pts/3", false, {"pts/5"})), 4, "End session",
         "End this Codex session?", "This ends the session in ~/p on pts/3 and pts/5 and everything it started.", "End"},
        {QuitRequest(session(home + "/p", false, "pts/3", false, {"pts/5", "pts/8"})), 6, "End session",
         "End this Codex session?", "This ends the session in ~/p on pts/3, pts/5 and pts/8 and everything it started.",
         "End"},
        {QuitRequest(session(home + "/p", false, "pts/3", false, {""})), 4, "End session", "End this Codex session?",
         "This ends the session in ~/p in 2 windows and everything it started.", "End"},
    };
    for (const Case& c : cases) {
        const QuitModal::Texts t = QuitModal::texts(c.request, c.ending, c.separate, c.along, c.terminals);
        SCOPED_TRACE(c.explanation);
        EXPECT_EQ(t.caption, c.caption);
        EXPECT_EQ(t.heading, c.heading);
        EXPECT_EQ(t.explanation, c.explanation);
        EXPECT_EQ(t.polite, c.polite);
        EXPECT_EQ(t.force, "Force quit");
    }
}

QuitModal* shownModal(RootFixture& x) {
    x.settle();
    ModalScrim* scrim = x.root->scrim();
    return scrim ? dynamic_cast<QuitModal*>(scrim->content()) : nullptr;
}

// Whether the card's buttons came to take clicks again, its guard having passed.
bool buttonsCameOpen(RootFixture& x, const QuitModal* modal) {
    return vt::test::waitFor(vt::test::patience, [&] {
        x.settle();
        return modal->buttonsOpen();
    });
}

// The rows follow the newest sample: six processes and "and N more", fewer when they end.
TEST(QuitModal, RowsFollowTheLatestSample) {
    RootFixture x;
    ASSERT_TRUE(x.show());
    std::vector<ProcessSample> processes;
    AppUsage app;
    app.id = app.name = "Builder";
    for (int i = 0; i < 7; ++i) {
        ProcessSample p;
        p.pid = vt::test::noPid(5000 + i);
        p.name = "cc" + std::to_string(i);
        p.cpu = 70.0 - i * 10;  // the last one at 10 % of a core, then 0.4 %
        p.memory = 1 << 20;
        p.uid = uint32_t(::getuid());
        p.startTicks = 100 + static_cast<uint64_t>(i);
        if (i > 0) p.ppid = vt::test::noPid(5000);  // the builder's helpers
        processes.push_back(p);
        app.pids.push_back(p.pid);
    }
    processes[6].cpu = 0.4;
    x.deliver({app}, processes);
    x.model().confirmQuit(app);
    QuitModal* modal = shownModal(x);
    ASSERT_TRUE(modal);
    auto rows = modal->rows();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], (std::pair<QString, QString>("cc0", QString::fromUtf8("70% CPU \u00B7 1 MB"))));
    EXPECT_EQ(rows[6], (std::pair<QString, QString>("and 1 more", "")));
    EXPECT_EQ(modal->heading()->text(), "Quit Builder?");
    EXPECT_EQ(modal->explanation()->text(), "This closes Builder and its 6 helpers.");

    // Two processes left: two rows, and the sentence counts what the rows list.
    processes.resize(2);
    x.deliver({app}, processes);
    rows = modal->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].first, "cc1");
    EXPECT_EQ(modal->explanation()->text(), "This closes Builder and its 1 helper.");
    EXPECT_EQ(modal->heading()->text(), "Quit Builder?");
    x.deliver({}, {});
    EXPECT_TRUE(modal->rows().empty());
}

// To a screen reader the card is a dialog named by its question, described by what it says ends, row by
// row, as the keyboard enters it; each row reads its name and figures.
TEST(QuitModal, TheCardIsADialogThatSaysWhatEnds) {
    RootFixture x;
    ASSERT_TRUE(x.show());
    AppUsage app;
    app.id = app.name = "Builder";
    std::vector<ProcessSample> processes;
    for (int i = 0; i < 2; ++i) {
        ProcessSample p;
        p.pid = vt::test::noPid(6000 + i);
        p.name = "cc" + std::to_string(i);
        p.cpu = 70.0 - i * 60;
        p.memory = 1 << 20;
        p.uid = uint32_t(::getuid());
        p.startTicks = 100 + static_cast<uint64_t>(i);
        if (i > 0) p.ppid = vt::test::noPid(6000);
        processes.push_back(p);
        app.pids.push_back(p.pid);
    }
    x.deliver({app}, processes);
    x.model().confirmQuit(app);
    QuitModal* modal = shownModal(x);
    ASSERT_TRUE(modal);
    const ModalCard* card = ModalCard::within(modal);
    ASSERT_TRUE(card);
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(const_cast<ModalCard*>(card));
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), "Quit Builder?");
    EXPECT_EQ(dialog->text(QAccessible::Description),
              "This closes Builder and its 1 helper. cc0, 70% CPU, 1 MB. cc1, 10% CPU, 1 MB.");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(const_cast<Text*>(modal->heading()))->role(), QAccessible::Heading);
    EXPECT_EQ(tabStops(modal), (std::vector<QWidget*>{modal->cancelButton(), modal->politeButton(), modal->forceButton()}));
}

// Return gives the polite answer once, never the forced one; the buttons are the only other way.
TEST(QuitModal, ReturnQuitsPolitelyOnce) {
    RootFixture x;
    ASSERT_TRUE(x.show());
    vt::test::Child polite, deaf(true);
    x.deliver({test::appOf("sleep", {&polite, &deaf})}, test::processesOf({&polite, &deaf}));
    x.model().confirmQuit(x.model().latest().apps.front());
    ASSERT_TRUE(shownModal(x));
    QSignalSpy toasts(&x.model(), &Model::toastChanged);

    x.key(Qt::Key_Return);
    x.key(Qt::Key_Return);
    EXPECT_FALSE(x.model().quitRequest());
    EXPECT_EQ(toasts.count(), 1);
    EXPECT_EQ(x.model().toast(), "Asked sleep to quit");
    EXPECT_EQ(polite.endedBy(vt::test::patience), SIGTERM);
    EXPECT_FALSE(deaf.signalled());

    // Force quit only by its button.
    x.model().confirmQuit(test::appOf("sleep", {&deaf}));
    QuitModal* modal = shownModal(x);
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->forceButton()->kind(), FlatButton::Kind::danger);
    QTest::mouseClick(modal->forceButton(), Qt::LeftButton);
    x.settle();
    EXPECT_EQ(x.model().toast(), "Force quit sleep");
    EXPECT_EQ(deaf.endedBy(vt::test::patience), SIGKILL);
}

// The guard's moment for one test, given back when it ends.
struct GuardSpan {
    explicit GuardSpan(std::chrono::milliseconds span) { ClickGuard::setSpan(span); }
    ~GuardSpan() { ClickGuard::setSpan(std::chrono::milliseconds(0)); }
};

// A point of the window beside the card.
QPoint besideCard(RootFixture& x, QuitModal* modal) {
    return x.window.map(modal, QPoint(0, 0)) - QPoint(30, 30);
}

// A quit an agent asked for opens while the person types elsewhere: no key answers it but Escape, which
// cancels it, until the person turns to it; a click beside it turns them to it and never answers it (the
// click that focuses a window comes after the window manager activated it); Return never quits it.
TEST(QuitModal, AnAgentsAskTakesNoKeyUntilThePersonTurnsToIt) {
    RootFixture x;
    ASSERT_TRUE(x.show());
    vt::test::Child child;
    x.deliver({test::appOf("sleep", {&child})}, test::processesOf({&child}));
    x.model().confirmQuit(x.model().latest().apps.front(), QuitRequest::Asker::agent);
    QuitModal* modal = shownModal(x);
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->explanation()->text().toStdString(),
              "An AI agent asked for this. sleep will be sent the terminate signal (SIGTERM). Most apps close "
              "cleanly, but it may not ask about unsaved work.");
    EXPECT_FALSE(modal->turnedTo());
    // What a person types for a terminal: a command line, Tab completion, Return.
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Y})
        x.key(k);
    ASSERT_TRUE(x.model().quitRequest());
    EXPECT_EQ(shownModal(x), modal);
    EXPECT_FALSE(modal->turnedTo());
    // Escape cancels, turned to or not: it quits nothing.
    x.key(Qt::Key_Escape);
    EXPECT_FALSE(x.model().quitRequest());
    x.model().confirmQuit(x.model().latest().apps.front(), QuitRequest::Asker::agent);
    modal = shownModal(x);
    ASSERT_TRUE(modal);

    for (int i = 0; i < 2; ++i) x.window.click(besideCard(x, modal));
    EXPECT_TRUE(modal->turnedTo());
    ASSERT_TRUE(x.model().quitRequest()) << "a click beside the card answered it";
    x.key(Qt::Key_Return);
    ASSERT_TRUE(x.model().quitRequest()) << "Return answered a card that opened by itself";
    x.key(Qt::Key_Escape);
    EXPECT_FALSE(x.model().quitRequest());
    EXPECT_FALSE(child.signalled());

    // The window manager may hand the window the focus as it appears: only an activation a while after
    // the card appeared is the person's.
    GuardSpan span(std::chrono::milliseconds(300));
    x.model().confirmQuit(x.model().latest().apps.front(), QuitRequest::Asker::agent);
    modal = shownModal(x);
    ASSERT_TRUE(modal);
    QEvent activated(QEvent::WindowActivate);
    QCoreApplication::sendEvent(modal->window(), &activated);
    EXPECT_FALSE(modal->turnedTo());
    ASSERT_TRUE(buttonsCameOpen(x, modal));
    QCoreApplication::sendEvent(modal->window(), &activated);
    EXPECT_TRUE(modal->turnedTo());
    x.key(Qt::Key_Escape);
    EXPECT_FALSE(x.model().quitRequest());
    EXPECT_FALSE(child.signalled());
}

// Keys reach the window's focus, which may rest on a quitting button: Return there never quits a card an
// agent asked for. A second request changes nothing the card acts on: the buttons keep taking clicks and
// the focus stays where the person put it.
TEST(QuitModal, ReturnNeverQuitsAnAgentsCardWhereverTheFocusRests) {
    GuardSpan span(std::chrono::milliseconds(300));
    RootFixture x;
    ASSERT_TRUE(x.show());
    vt::test::Child a, b;
    x.deliver({test::appOf("first", {&a}), test::appOf("second", {&b})}, test::processesOf({&a, &b}));
    const std::vector<AppUsage> apps = x.model().latest().apps;
    x.model().confirmQuit(apps[0], QuitRequest::Asker::agent);
    QuitModal* modal = shownModal(x);
    ASSERT_TRUE(modal);
    auto open = [&] { return buttonsCameOpen(x, modal); };
    x.window.click(besideCard(x, modal));
    ASSERT_TRUE(modal->turnedTo());
    ASSERT_TRUE(open());
    auto pressFocused = [&](Qt::Key k) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        QTest::keyClick(focus, k);
        x.settle();
    };
    for (FlatButton* button : {modal->politeButton(), modal->forceButton()}) {
        button->setFocus(Qt::TabFocusReason);
        pressFocused(Qt::Key_Return);
        pressFocused(Qt::Key_Enter);
        ASSERT_TRUE(x.model().quitRequest()) << "Return on a focused button quit a card an agent asked for";
    }

    x.model().confirmQuit(apps[1], QuitRequest::Asker::agent);
    x.settle();
    EXPECT_EQ(modal->waitingText()->text(), "1 more request waits");
    EXPECT_TRUE(modal->buttonsOpen());
    EXPECT_EQ(QApplication::focusWidget(), modal->forceButton());
    pressFocused(Qt::Key_Return);
    ASSERT_TRUE(x.model().quitRequest());
    modal->cancelButton()->setFocus(Qt::TabFocusReason);
    pressFocused(Qt::Key_Space);
    EXPECT_FALSE(a.signalled());
    EXPECT_FALSE(b.signalled());
}

// The buttons ignore clicks for a moment once the card appears: a click aimed at what was there a moment
// ago answers nothing. What the card lists follows the samples without holding them back.
TEST(QuitModal, ButtonsIgnoreClicksForAMomentAfterTheCardAppears) {
    GuardSpan span(std::chrono::milliseconds(300));
    RootFixture x;
    ASSERT_TRUE(x.show());
    vt::test::Child a, b;
    x.deliver({test::appOf("sleep", {&a, &b})}, test::processesOf({&a, &b}));
    x.model().confirmQuit(x.model().latest().apps.front());
    QuitModal* modal = shownModal(x);
    ASSERT_TRUE(modal);
    auto open = [&] { return buttonsCameOpen(x, modal); };
    EXPECT_FALSE(modal->buttonsOpen());
    QTest::mouseClick(modal->politeButton(), Qt::LeftButton);
    x.window.click(besideCard(x, modal));
    x.settle();
    ASSERT_TRUE(x.model().quitRequest());
    ASSERT_TRUE(open());

    // One of its processes ends: the rows change, and the buttons take the click all the same.
    x.deliver({test::appOf("sleep", {&a, &b})}, test::processesOf({&a}));
    EXPECT_TRUE(modal->buttonsOpen());
    QTest::mouseClick(modal->politeButton(), Qt::LeftButton);
    x.settle();
    EXPECT_FALSE(x.model().quitRequest());
    EXPECT_EQ(a.endedBy(vt::test::patience), SIGTERM);
}

// A build's card as compiles come and go: the rows follow, and the buttons neither move nor stop taking
// clicks; only a move of the buttons themselves (the window resized) holds them back again.
TEST(QuitModal, ButtonsKeepTheirPlaceAndTakeClicksWhileRowsComeAndGo) {
    GuardSpan span(std::chrono::milliseconds(300));
    RootFixture x;
    ASSERT_TRUE(x.show());
    AppUsage make;
    make.id = make.name = "make";
    auto sample = [&](int compiles) {
        std::vector<ProcessSample> processes;
        make.pids.clear();
        for (int i = 0; i <= compiles; ++i) {
            ProcessSample p;
            p.pid = vt::test::noPid(7000 + i);
            p.ppid = i == 0 ? 1 : p.pid - i;
            p.name = i == 0 ? "make" : "cc1plus";
            p.cpu = i == 0 ? 0 : 90;
            p.memory = 50 << 20;
            p.uid = uint32_t(::getuid());
            p.startTicks = 100 + static_cast<uint64_t>(i);
            processes.push_back(p);
            make.pids.push_back(p.pid);
        }
        x.deliver({make}, processes);
    };
    sample(9);
    x.model().confirmQuit(make);
    QuitModal* modal = shownModal(x);
    ASSERT_TRUE(modal);
    ASSERT_TRUE(buttonsCameOpen(x, modal));
    auto where = [&] {
        std::vector<QRect> at;
        for (const FlatButton* b : {modal->cancelButton(), modal->politeButton(), modal->forceButton()})
            at.emplace_back(b->mapTo(b->window(), QPoint(0, 0)), b->size());
        return at;
    };
    const std::vector<QRect> first = where();
    for (int compiles : {1, 4, 0, 7, 2, 9, 3}) {
        SCOPED_TRACE(compiles);
        sample(compiles);
        x.settle();
        EXPECT_EQ(modal->rows().size(), std::min(compiles + 1, 7));
        EXPECT_EQ(where(), first);
        EXPECT_TRUE(modal->buttonsOpen());
    }
    const QString sentence = modal->explanation()->text();
    EXPECT_EQ(sentence, "This closes make and its 3 helpers.");

    x.window.root.resize(QSize(1100, 720));
    x.settle();
    EXPECT_NE(where(), first);
    EXPECT_FALSE(modal->buttonsOpen());
    ASSERT_TRUE(buttonsCameOpen(x, modal));
}

// A second request never takes the place of the card the person reads: it waits its turn, the card says
// so, and asking again for what is shown or waits adds nothing.
TEST(QuitModal, ASecondRequestWaitsItsTurn) {
    RootFixture x;
    ASSERT_TRUE(x.show());
    vt::test::Child a, b;
    x.deliver({test::appOf("first", {&a}), test::appOf("second", {&b})}, test::processesOf({&a, &b}));
    const std::vector<AppUsage> apps = x.model().latest().apps;
    for (const AppUsage& app : {apps[0], apps[1], apps[0], apps[1]}) x.model().confirmQuit(app, QuitRequest::Asker::agent);
    QuitModal* modal = shownModal(x);
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->heading()->text(), "Quit first?");
    EXPECT_EQ(x.model().quitsWaiting(), 1u);
    EXPECT_EQ(modal->waitingText()->text(), "1 more request waits");

    QTest::mouseClick(modal->cancelButton(), Qt::LeftButton);
    modal = shownModal(x);
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->heading()->text(), "Quit second?");
    EXPECT_EQ(modal->waitingText()->text(), "");
    QTest::mouseClick(modal->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(shownModal(x));
    EXPECT_FALSE(a.signalled());
    EXPECT_FALSE(b.signalled());
}

TEST(QuitModal, CancelLeavesEveryProcessRunning) {
    RootFixture x;
    ASSERT_TRUE(x.show());
    vt::test::Child child;
    x.deliver({test::appOf("sleep", {&child})}, test::processesOf({&child}));
    x.model().confirmQuit(x.model().latest().apps.front());
    QuitModal* modal = shownModal(x);
    ASSERT_TRUE(modal);
    QSignalSpy toasts(&x.model(), &Model::toastChanged);
    QTest::mouseClick(modal->cancelButton(), Qt::LeftButton);
    x.settle();
    EXPECT_FALSE(x.model().quitRequest());
    EXPECT_EQ(toasts.count(), 0);
    EXPECT_FALSE(child.signalled());
}

std::string real(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? buf : path;
}

// One server script run from two project folders, and a copy of it run by another user: the card lists
// the two it ends, each with its folder, says the other stays running and why, and the quit ends the two.
TEST(QuitModal, EachRowSaysWhatTellsItApartAndTheCardWhatStays) {
    RootFixture x;
    ASSERT_TRUE(x.show());
    vt::test::TempDir dir;
    for (const char* project : {"projA", "projB"})
        dir.write(std::string(project) + "/server.js", "while :; do sleep 60; done\n");
    const std::string node = real(dir.path()) + "/node";  // a script runner under an interpreter's name
    std::filesystem::copy_file("/bin/dash", node);
    vt::test::LiveProcess a({node, "server.js"}, dir / "projA"), b({node, "server.js"}, dir / "projB");
    std::vector<ProcessSample> processes;
    for (const vt::test::LiveProcess* live : {&a, &b}) {
        ASSERT_TRUE(vt::test::waitFor(vt::test::patience, [&] { return live->runs(node); }));
        ProcessSample p;
        p.pid = live->pid();
        p.name = "node";
        p.path = node;
        p.uid = uint32_t(::getuid());
        p.startTicks = vt::test::startOf(live->pid());
        processes.push_back(p);
    }
    ProcessSample foreign = processes.front();
    foreign.pid = vt::test::noPid(0);  // nothing to signal or read
    foreign.uid = 2000000123;  // an id no account has
    processes.push_back(foreign);
    AppUsage server;
    server.id = "proc:server";
    server.name = "server";
    for (const ProcessSample& p : processes) server.pids.push_back(p.pid);
    x.deliver({server}, processes);
    x.model().confirmQuit(server);
    QuitModal* modal = shownModal(x);
    ASSERT_TRUE(modal);

    // Two programs of one name, started apart: neither is the other's helper.
    EXPECT_EQ(modal->explanation()->text(), "This closes 2 separate server processes.");
    const auto rows = modal->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, "node");
    EXPECT_EQ(rows[1].first, "node");
    std::set<QString> tails;
    for (const QString& folder : modal->folders()) tails.insert(folder.section('/', -1));
    EXPECT_EQ(tails, (std::set<QString>{"projA", "projB"}));
    EXPECT_EQ(modal->left()->text(),
              "node belongs to user 2000000123 and stays running. Vantory quits only your own.");
    // Between the rows and the buttons, inside the card.
    ASSERT_TRUE(modal->left()->isVisible());
    const QRect left(modal->left()->mapTo(modal, QPoint(0, 0)), modal->left()->size());
    const QRect buttons(modal->cancelButton()->mapTo(modal, QPoint(0, 0)), modal->cancelButton()->size());
    EXPECT_TRUE(modal->rect().contains(left));
    EXPECT_LE(left.bottom(), buttons.top());
    EXPECT_GE(left.height(), 2 * idealTextSize(QStringLiteral("M"), modal->left()->style()).height() - 1)
        << "the sentences are cut to one line";

    x.key(Qt::Key_Return);
    for (const vt::test::LiveProcess* live : {&a, &b})
        EXPECT_TRUE(vt::test::waitFor(vt::test::patience, [&] { return vt::test::signalled(live->pid()); }));
}

// A row keeps its figures whole and its name's start; a folder keeps its last folder, however long
// the name or the folder, in any script.
TEST(QuitModal, ARowKeepsTheFiguresAndTheFoldersEnd) {
    const QRectF inner(0, 0, QuitModal::width - 2 * 22, 16);
    const struct {
        const char* what;
        ConfirmRow row;
        bool whole;  // the name and the folder are drawn whole
    } cases[] = {
        {"short", {"node", "12% CPU \u00B7 40 MB", "~/projA"}, true},
        {"no folder", {"node", "40 MB"}, true},
        {"a long name", {"a-very-long-program-name-that-goes-on-and-on-and-on-past-the-card", "40 MB", "~/projA"}, false},
        {"a long folder", {"node", "40 MB", "~/code/clients/north-region/accounts/2024/quarterly/projA"}, false},
        {"both long", {"a-very-long-program-name-that-goes-on-and-on", "12% CPU \u00B7 1.20 GB",
                       "~/code/clients/north-region/accounts/2024/quarterly/projA"}, false},
        {"Chinese names", {"\u670D\u52A1\u5668\u8FDB\u7A0B\u540D\u79F0\u5F88\u957F\u5F88\u957F\u5F88\u957F", "40 MB",
                           "~/\u9879\u76EE/\u5BA2\u6237/\u5317\u65B9\u5730\u533A/\u5E74\u5EA6\u62A5\u544A/\u7532"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QuitModal::RowParts parts = QuitModal::placeRow(inner, c.row);
        const QString name = QString::fromStdString(c.row.name), folder = QString::fromStdString(c.row.folder);
        EXPECT_EQ(parts.detailShown, QString::fromStdString(c.row.detail));
        EXPECT_LE(parts.name.right(), parts.folder.left());
        EXPECT_LE(std::max(parts.name.right(), parts.folder.right()), parts.detail.left());
        EXPECT_TRUE(parts.nameShown.startsWith(name.left(2))) << parts.nameShown.toStdString();
        if (!folder.isEmpty()) {
            EXPECT_TRUE(parts.folderShown.endsWith(folder.section('/', -1))) << parts.folderShown.toStdString();
        }
        if (c.whole) {
            EXPECT_EQ(parts.nameShown, name);
            EXPECT_EQ(parts.folderShown, folder);
        }
    }
}

}  // namespace
}  // namespace vt::ui

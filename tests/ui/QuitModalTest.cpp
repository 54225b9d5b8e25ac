#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

#include "RootFixture.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Chrome.h"
#include "ui/kit/core/Text.h"
#include "ui/root/QuitModal.h"

namespace vt::ui {
namespace {

using test::RootFixture;

AppUsage mail(int processes) {
    AppUsage a;
    a.name = "Mail";
    for (int i = 0; i < processes; ++i) a.pids.push_back(1000 + i);
    return a;
}

AgentSession session(std::optional<std::string> folder, bool serverStays = false) {
    AgentSession s;
    s.pid = 77;
    s.tool = "Codex";
    s.folder = std::move(folder);
    s.serverStays = serverStays;
    return s;
}

TEST(QuitModal, TextsByTarget) {
    const std::string home = QDir::homePath().toStdString();
    struct Case {
        QuitRequest request;
        const char* caption;
        const char* heading;
        const char* explanation;
        const char* polite;
    };
    const Case cases[] = {
        {QuitRequest(mail(1)), "Quit app", "Quit Mail?",
         "Mail will be sent the terminate signal (SIGTERM). Most apps close cleanly, but it may not ask about unsaved work.", "Quit"},
        {QuitRequest(mail(0)), "Quit app", "Quit Mail?",
         "Mail will be sent the terminate signal (SIGTERM). Most apps close cleanly, but it may not ask about unsaved work.", "Quit"},
        {QuitRequest(mail(2)), "Quit app", "Quit Mail?", "This closes Mail and its 1 helper.", "Quit"},
        {QuitRequest(mail(3)), "Quit app", "Quit Mail?", "This closes Mail and its 2 helpers.", "Quit"},
        {QuitRequest(mail(1201)), "Quit app", "Quit Mail?", "This closes Mail and its 1200 helpers.", "Quit"},
        {QuitRequest(session(home)), "End session", "End this Codex session?",
         "This ends the session in ~ and everything it started.", "End"},
        {QuitRequest(session(home + "/src/vantory")), "End session", "End this Codex session?",
         "This ends the session in ~/src/vantory and everything it started.", "End"},
        {QuitRequest(session(std::nullopt)), "End session", "End this Codex session?",
         "This ends the session in its folder and everything it started.", "End"},
        {QuitRequest(session(home + "/projc", true)), "End session", "End this Codex session?",
         "This ends the session in ~/projc and what Codex runs for it. Codex's background server keeps running for "
         "its other sessions.",
         "End"},
    };
    for (const Case& c : cases) {
        const QuitModal::Texts t = QuitModal::texts(c.request);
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

// The rows follow the newest sample: six processes and "and N more", fewer when they end.
TEST(QuitModal, RowsFollowTheLatestSample) {
    RootFixture x;
    ASSERT_TRUE(x.show());
    std::vector<ProcessSample> processes;
    AppUsage app;
    app.id = app.name = "Builder";
    for (int i = 0; i < 7; ++i) {
        ProcessSample p;
        p.pid = 5000 + i;
        p.name = "cc" + std::to_string(i);
        p.cpu = 70.0 - i * 10;  // the last one at 10 % of a core, then 0.4 %
        p.memory = 1 << 20;
        p.uid = uint32_t(::getuid());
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

    // Two processes left: two rows, and the explanation stays the one the request was made with.
    processes.resize(2);
    x.deliver({app}, processes);
    rows = modal->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].first, "cc1");
    EXPECT_EQ(modal->explanation()->text(), "This closes Builder and its 6 helpers.");
    x.deliver({}, {});
    EXPECT_TRUE(modal->rows().empty());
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

}  // namespace
}  // namespace vt::ui

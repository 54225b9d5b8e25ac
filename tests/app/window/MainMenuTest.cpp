// The main menu: its five menus and their items with the keys of this desktop, and what the shell's own
// items do, from a closed window too.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>

#include "app/AboutCard.h"
#include "app/MainMenu.h"
#include "base/BuildInfo.h"
#include "ui/kit/core/Render.h"
#include "ui/kit/core/Text.h"
#include "window/ShellFixture.h"

namespace vt {
namespace {

using test::Shell;

// A menu text as the menu draws it: "&&" shows one ampersand, a lone "&" marks the next character as
// the mnemonic and is not drawn.
QString shown(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        else if (text[i] == u'&') continue;
        out += text[i];
    }
    return out;
}

QMenu* menu(MainWindow* w, const QString& title) {
    for (QAction* a : w->menuBar()->actions())
        if (shown(a->text()) == title) return a->menu();
    return nullptr;
}

QAction* item(MainWindow* w, const QString& menuTitle, const QString& title) {
    if (QMenu* m = menu(w, menuTitle))
        for (QAction* a : m->actions())
            if (shown(a->text()) == title) return a;
    return nullptr;
}

// "title key" per item as shown, "-" for a separator.
QStringList items(QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : (shown(a->text()) + " " + a->shortcut().toString()).trimmed());
    return out;
}

TEST(MainMenu, FiveMenusWithTheirItemsAndKeys) {
    Shell shell;
    shell.launch();
    MainWindow* w = shell.window();
    QStringList titles;
    for (QAction* a : w->menuBar()->actions()) titles << shown(a->text());
    EXPECT_EQ(titles, QStringList({"Vantory", "File", "Edit", "View", "Window"}));
    // No text marks a mnemonic by accident: an "&" in a title is shown as it stands.
    for (QAction* top : w->menuBar()->actions()) {
        EXPECT_TRUE(QKeySequence::mnemonic(top->text()).isEmpty()) << top->text().toStdString();
        for (QAction* a : top->menu()->actions())
            EXPECT_TRUE(QKeySequence::mnemonic(a->text()).isEmpty()) << a->text().toStdString();
    }

    const std::pair<const char*, QStringList> expected[] = {
        {"Vantory", {"About Vantory", "Check for Updates…", "-", "Settings… Ctrl+,", "-", "Hide Vantory Ctrl+H", "-",
                     "Quit Vantory Ctrl+Q"}},
        {"File", {"Share Today… Ctrl+S", "-", "Close Window Ctrl+W"}},
        {"Edit", {"Cut Ctrl+X", "Copy Ctrl+C", "Paste Ctrl+V", "Select All Ctrl+A"}},
        {"View", {"Overview Ctrl+1", "Apps Ctrl+2", "Coding Agents Ctrl+3", "CPU Ctrl+4", "Memory Ctrl+5", "GPU Ctrl+6",
                  "Disk Ctrl+7", "Network Ctrl+8", "Sensors & Sound Ctrl+9", "Alerts Ctrl+0"}},
        {"Window", {"Minimize Ctrl+M", "Maximize", "Vantory Ctrl+Alt+0"}},
    };
    for (const auto& [title, want] : expected) {
        SCOPED_TRACE(title);
        QMenu* m = menu(w, title);
        ASSERT_TRUE(m);
        EXPECT_EQ(items(m), want);
    }
}

TEST(MainMenu, ViewItemsChooseTheirPageAndBringTheClosedWindowForward) {
    for (int tag = 0; tag < static_cast<int>(viewRows.size()); ++tag) {
        const ViewRow& row = viewRows[static_cast<size_t>(tag)];
        SCOPED_TRACE(std::string(row.title));
        Shell shell;
        shell.launch();
        shell.window()->close();
        QAction* a = item(shell.window(), "View", QString::fromUtf8(row.title.data(), static_cast<qsizetype>(row.title.size())));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->data().toInt(), tag);
        a->trigger();
        EXPECT_EQ(shell.model->page(), row.page);
        EXPECT_TRUE(shell.window()->isVisible());
        EXPECT_TRUE(shell.model->windowVisible());
    }
    EXPECT_FALSE(pageForTag(-1));
    EXPECT_FALSE(pageForTag(10));
}

TEST(MainMenu, TheShellsOwnItems) {
    struct Case {
        const char* menu;
        const char* item;
        std::function<void(Shell&)> check;
    };
    const Case cases[] = {
        {"Vantory", "Settings…", [](Shell& s) { EXPECT_EQ(s.model->page(), Page::settings()); }},
        {"Vantory", "Check for Updates…", [](Shell& s) { EXPECT_EQ(s.model->page(), Page::settings()); }},
        {"File", "Share Today…", [](Shell& s) {
             EXPECT_TRUE(s.model->shareOpen());
             EXPECT_EQ(s.model->page(), Page::overview());
         }},
        {"Window", "Vantory", [](Shell& s) { EXPECT_EQ(s.model->page(), Page::sensors()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Shell shell;
        shell.launch();
        if (std::string(c.item) == "Vantory") shell.model->setPage(Page::sensors());
        shell.window()->close();
        QAction* a = item(shell.window(), c.menu, c.item);
        ASSERT_TRUE(a);
        a->trigger();
        EXPECT_TRUE(shell.window()->isVisible());
        c.check(shell);
    }
}

// "About Vantory" shows the program's card in the window's palette: wide enough for a title bar to show
// its whole title beside its buttons, with the name and the version with its build shown whole. Asked for
// again, the same card comes forward.
TEST(MainMenu, AboutShowsTheProgramsCardInTheWindowsPalette) {
    Shell shell({{"appearance", "paper"}});
    shell.launch();
    QAction* about = item(shell.window(), "Vantory", "About Vantory");
    ASSERT_TRUE(about);
    about->trigger();
    AboutCard* card = shell.delegate->aboutCard();
    ASSERT_TRUE(card);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card, vt::test::patienceMs));
    EXPECT_EQ(card->windowTitle(), "About Vantory");
    // Title bars set the title in up to about one and a half times the application's font, beside
    // about 150 points of buttons and margins.
    QFont title = QApplication::font();
    title.setPointSizeF(title.pointSizeF() * 1.5);
    EXPECT_GE(card->width(), QFontMetrics(title).horizontalAdvance(card->windowTitle()) + 150);

    QStringList shown;
    // Text is no QObject class of its own: found among the widgets by its C++ type.
    for (const QWidget* w : card->findChildren<QWidget*>()) {
        const auto* t = dynamic_cast<const ui::Text*>(w);
        if (!t) continue;
        shown << t->text();
        EXPECT_GE(t->width(), t->sizeHint().width()) << t->text().toStdString();
    }
    EXPECT_EQ(shown, QStringList({"Vantory", AboutCard::versionLine()}));
    // The version with the build in brackets.
    EXPECT_EQ(AboutCard::versionLine(), "Version " + QString::fromLatin1(build::version.data(), qsizetype(build::version.size())) +
                                            " (" + QString::fromLatin1(build::number.data(), qsizetype(build::number.size())) + ")");

    const auto ground = [&] { return ui::renderWidget(card, 1).pixelColor(4, 4); };
    EXPECT_EQ(ground(), ui::Theme::paper.bg());
    shell.model->setAppearance(Appearance::night);
    EXPECT_EQ(ground(), ui::Theme::night.bg());

    card->close();
    about->trigger();
    EXPECT_EQ(shell.delegate->aboutCard(), card);
    EXPECT_TRUE(card->isVisible());
}

TEST(MainMenu, AlertsClearTheUnreadCountAndCloseWindowOnlyHides) {
    Shell shell({{"unreadAlerts", "3"}});
    shell.delegate->tray.reachable = [] { return true; };
    ASSERT_TRUE(shell.launchShown());
    ASSERT_EQ(shell.model->unreadAlerts(), 3);
    item(shell.window(), "View", "Alerts")->trigger();
    EXPECT_EQ(shell.model->unreadAlerts(), 0);

    item(shell.window(), "File", "Close Window")->trigger();
    EXPECT_FALSE(shell.window()->isVisible());
    EXPECT_FALSE(shell.model->windowVisible());
    item(shell.window(), "Vantory", "Hide Vantory")->trigger();
    EXPECT_FALSE(shell.window()->isVisible());
}

TEST(MainMenu, KeysReachTheItemsInTheActiveWindow) {
    Shell shell;
    shell.delegate->tray.reachable = [] { return true; };
    ASSERT_TRUE(shell.launchShown());
    MainWindow* w = shell.window();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, vt::test::patienceMs));
    QTest::keyClick(w, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(shell.model->page(), Page::agents());
    QTest::keyClick(w, Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(shell.model->page(), Page::metricPage(Metric::cpu));
    QTest::keyClick(w, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(shell.model->page(), Page::settings());
    QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(w->isVisible());
}

}  // namespace
}  // namespace vt

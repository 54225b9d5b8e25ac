// The main menu: its five menus and their items with the keys of this desktop, and what the shell's own
// items do, from a closed window too.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/MainMenu.h"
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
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

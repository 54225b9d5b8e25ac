#include "app/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace vt {

const std::array<ViewRow, 10> viewRows = {{
    {"Overview", Page::overview(), Qt::CTRL | Qt::Key_1},
    {"Apps", Page::apps(), Qt::CTRL | Qt::Key_2},
    {"Coding Agents", Page::agents(), Qt::CTRL | Qt::Key_3},
    {"CPU", Page::metricPage(Metric::cpu), Qt::CTRL | Qt::Key_4},
    {"Memory", Page::metricPage(Metric::memory), Qt::CTRL | Qt::Key_5},
    {"GPU", Page::metricPage(Metric::gpu), Qt::CTRL | Qt::Key_6},
    {"Disk", Page::metricPage(Metric::disk), Qt::CTRL | Qt::Key_7},
    {"Network", Page::metricPage(Metric::network), Qt::CTRL | Qt::Key_8},
    {"Sensors & Sound", Page::sensors(), Qt::CTRL | Qt::Key_9},
    {"Alerts", Page::alerts(), Qt::CTRL | Qt::Key_0},
}};

std::optional<Page> pageForTag(int tag) {
    if (tag < 0 || tag >= static_cast<int>(viewRows.size())) return std::nullopt;
    return viewRows[static_cast<size_t>(tag)].page;
}

namespace {

// A menu takes "&" as the mark of the next letter's mnemonic; a title's own ampersand is doubled so it
// shows as written ("Sensors & Sound", not "Sensors _Sound").
QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).replace(u'&', QStringLiteral("&&"));
}

QAction* item(QMenu* menu, std::string_view title, std::optional<QKeyCombination> key, std::function<void()> run) {
    QAction* a = menu->addAction(text(title));
    if (key) a->setShortcut(QKeySequence(*key));
    QObject::connect(a, &QAction::triggered, menu, [run = std::move(run)] { run(); });
    return a;
}

// Cut, Copy, Paste and Select All go to whatever holds the keyboard focus, as text fields expect. A
// focused text field takes these keys itself before the menu sees them; the menu items reach it by name.
std::function<void()> toFocus(const char* method) {
    return [method] {
        if (QWidget* w = QApplication::focusWidget()) QMetaObject::invokeMethod(w, method);
    };
}

}  // namespace

void buildMainMenu(QMenuBar* bar, const MenuActions& a) {
    // The application menu carries the application's name, as the desktop shows it elsewhere.
    QMenu* app = bar->addMenu(QStringLiteral("Vantory"));
    item(app, "About Vantory", std::nullopt, a.about);
    item(app, "Check for Updates…", std::nullopt, a.checkUpdates);
    app->addSeparator();
    item(app, "Settings…", Qt::CTRL | Qt::Key_Comma, a.openSettings);
    app->addSeparator();
    item(app, "Hide Vantory", Qt::CTRL | Qt::Key_H, a.hide);
    app->addSeparator();
    item(app, "Quit Vantory", Qt::CTRL | Qt::Key_Q, a.quit);

    QMenu* file = bar->addMenu(QStringLiteral("File"));
    item(file, "Share Today…", Qt::CTRL | Qt::Key_S, a.share);
    file->addSeparator();
    item(file, "Close Window", Qt::CTRL | Qt::Key_W, a.closeWindow);

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    item(edit, "Cut", Qt::CTRL | Qt::Key_X, toFocus("cut"));
    item(edit, "Copy", Qt::CTRL | Qt::Key_C, toFocus("copy"));
    item(edit, "Paste", Qt::CTRL | Qt::Key_V, toFocus("paste"));
    item(edit, "Select All", Qt::CTRL | Qt::Key_A, toFocus("selectAll"));

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    for (size_t tag = 0; tag < viewRows.size(); ++tag) {
        QAction* row = item(view, viewRows[tag].title, viewRows[tag].key,
                            [goTo = a.goTo, tag] { goTo(static_cast<int>(tag)); });
        row->setData(static_cast<int>(tag));
    }

    QMenu* window = bar->addMenu(QStringLiteral("Window"));
    item(window, "Minimize", Qt::CTRL | Qt::Key_M, a.minimize);
    item(window, "Maximize", std::nullopt, a.zoom);
    item(window, "Vantory", Qt::ALT | Qt::CTRL | Qt::Key_0, a.openMain);
}

}  // namespace vt

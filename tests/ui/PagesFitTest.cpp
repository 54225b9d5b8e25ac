// Every page and modal of the window at its smallest size and at its usual one, over a laptop whose
// names are long: nothing visible reaches past the window or out of the panel that holds it, no button
// or one-line text is squeezed below the width it asks for, no wrapping text is cut or loses lines, and
// a one-line text, a caption or a button cut to its width loses nothing but the end of an outside name,
// never a verb, a figure, a state or what a caption names. Every text shown also names this platform's
// places, never the Mac's.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QRegularExpression>
#include <algorithm>
#include <functional>

#include "CutCheck.h"
#include "LongNamesSample.h"
#include "UiFixtures.h"
#include "app/MainWindow.h"
#include "state/ModelFixture.h"
#include "state/Settings.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Panels.h"
#include "ui/kit/core/Text.h"
#include "ui/pages/apps/AppsPage.h"
#include "ui/pages/apps/SearchField.h"
#include "ui/pages/overview/AlertCard.h"
#include "ui/pages/overview/SideColumn.h"
#include "ui/pages/overview/SideStat.h"
#include "ui/pages/sensors/SensorsPage.h"
#include "ui/pages/settings/SettingsPage.h"
#include "ui/root/RootView.h"

namespace vt::ui::test {
namespace {

// The whole window over the long-named machine, with kept alerts and agent access on.
struct LongNamesWindow {
    explicit LongNamesWindow(QSize size, std::function<void(std::vector<AlertEvent>&, Snapshot&)> vary = {})
        : window(size) {
        std::vector<AlertEvent> alerts = longNamesAlerts(f.clock.now());
        Snapshot sample = longNamesSample();
        if (vary) vary(alerts, sample);
        f.settings.setValue(settingsKey::alerts, encodeAlerts(alerts));
        f.make();
        model().start();
        model().setWindowVisible(true);
        model().setMcpEnabled(true);
        root = new RootView(model(), &window.root);
        // As the main window holds it: the window's least size is its own, not what the page's layouts
        // would ask for, so a page taller than the window is squeezed into it rather than growing it.
        root->setMinimumSize(MainWindow::minimumContent);
        auto* box = new QVBoxLayout(&window.root);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(root);
        auto s = f.sample();
        *s = sample;
        s->time = f.clock.now();
        f.sampler.deliver(s);
        model().refreshAgents(true);
        if (!f.agents.requests.empty()) f.agents.requests.back().done(longNamesAgents());
    }
    Model& model() { return *f.model; }
    void settle() {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    vt::test::ModelFixture f;
    Window window;
    RootView* root;
};

// What a layout would give a widget at the least, as Qt's layouts work it out.
int leastWidth(const QWidget* w) {
    const QSizePolicy p = w->sizePolicy();
    if (p.horizontalPolicy() == QSizePolicy::Ignored) return w->minimumWidth();
    if (w->minimumWidth() > 0) return w->minimumWidth();
    if (p.horizontalPolicy() & QSizePolicy::ShrinkFlag) return w->minimumSizeHint().width();
    return w->sizeHint().width();
}

QString describe(const QWidget* w, const QWidget* root) {
    QString what = QString::fromLatin1(w->metaObject()->className());
    if (const auto* t = dynamic_cast<const Text*>(w)) what += " \"" + t->text() + "\"";
    if (const auto* b = dynamic_cast<const FlatButton*>(w)) what += " \"" + b->label() + "\"";
    if (const auto* l = dynamic_cast<const Lab*>(w)) what = "Lab \"" + l->text() + "\"";
    const QPoint at = w->mapTo(root, QPoint(0, 0));
    return what + QStringLiteral(" at x %1, %2 wide").arg(at.x()).arg(w->width());
}

// Where a card's content ends: its caption, its title, and its detail when it draws any line of it.
int contentBottom(const AlertCard* card) {
    int bottom = 0;
    for (const QWidget* w : {static_cast<const QWidget*>(card->caption()), static_cast<const QWidget*>(card->titleText())})
        bottom = std::max(bottom, w->mapTo(card, QPoint(0, w->height())).y());
    if (card->detailLinesShown() > 0) {
        const Text* detail = card->detailText();
        bottom = std::max(bottom, detail->mapTo(card, QPoint(0, detail->height())).y());
    }
    return bottom;
}

// The overview's column holds its rows and its alert card inside its padding: the card stands clear of
// the rows by the column's least gap, ends above the column's padding and keeps its own padding below
// its content. When the column is too short for all that, the rows give up their padding first (never
// their details), and only once each is down to its least may the card lose its own, or the lines of
// its detail, which hold the alert's figures.
QStringList columnFaults(const SideColumn* column, bool rowsMayGiveAll = true) {
    QStringList out;
    const AlertCard* card = column->alertCard();
    if (!card->isVisibleTo(column)) return out;
    const QRect box = card->geometry();
    bool rowsGaveAll = true;
    for (const SideStat* row : column->statRows())
        if (row->isVisibleTo(column))
            rowsGaveAll = rowsGaveAll && row->padding() == SideStat::leastPadding;
    if (rowsGaveAll && rowsMayGiveAll) return out;
    const Text* detail = card->detailText();
    if (detail->isVisibleTo(card) && !rowsGaveAll) {
        const size_t lines = layoutText(detail->text(), detail->style(), detail->width()).lines.size();
        if (size_t(card->detailLinesShown()) < lines)
            out << QStringLiteral("alert card: %1 of its detail's %2 lines while the rows keep theirs")
                       .arg(card->detailLinesShown())
                       .arg(lines);
    }
    const int padding = card->height() - contentBottom(card);
    if (padding < AlertCard::padding) out << QStringLiteral("alert card: %1 below its content").arg(padding);
    if (box.bottom() + 1 > column->height() - SideColumn::padding)
        out << QStringLiteral("alert card: ends at %1, past the column's %2")
                   .arg(box.bottom() + 1)
                   .arg(column->height() - SideColumn::padding);
    for (const QWidget* w : column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == card || !w->isVisibleTo(column)) continue;
        if (w->geometry().bottom() + 1 > box.top() - 10)
            out << QStringLiteral("alert card at y %1: within 10 of %2 ending at %3")
                       .arg(box.top())
                       .arg(QString::fromLatin1(w->metaObject()->className()))
                       .arg(w->geometry().bottom() + 1);
    }
    return out;
}

// Every fault of fit among the visible widgets under `root`.
QStringList faults(QWidget* root) {
    static const std::vector<std::string> names = outsideNames();
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->width() <= 0) continue;
        // Only what lies inside a scrolled viewport's drawn height matters across; every width does.
        const int left = w->mapTo(root, QPoint(0, 0)).x(), right = left + w->width();
        if (left < 0 || right > root->width()) out << describe(w, root) + ": past the window";
        if (const auto* column = dynamic_cast<const SideColumn*>(w)) out << columnFaults(column);
        for (QWidget* up = w->parentWidget(); up && up != root; up = up->parentWidget()) {
            const auto* panel = dynamic_cast<const Panel*>(up);
            if (!panel) continue;
            const int pl = panel->mapTo(root, panel->card().topLeft()).x();
            if (left < pl || right > pl + panel->card().width())
                out << describe(w, root) + ": out of its panel";
            break;
        }
        if (const auto* t = dynamic_cast<const Text*>(w)) {
            if (t->text().isEmpty()) continue;
            if (t->style().lineLimit == 1)
                if (const QString lost = lostWords(t, names); !lost.isEmpty())
                    out << describe(w, root) + ": cut, losing " + lost;
            // A text with a limit of lines stops there by design; one without wraps onto all it needs.
            if (t->style().lineLimit == 0) {
                if (layoutText(t->text(), t->style(), t->width()).elided) out << describe(w, root) + ": cut";
                else if (t->height() < t->heightForWidth(t->width()))
                    out << describe(w, root) + QStringLiteral(": %1 high of %2").arg(t->height()).arg(t->heightForWidth(t->width()));
            } else if (t->style().lineLimit == 1 && t->width() < leastWidth(t)) {
                out << describe(w, root) + QStringLiteral(": squeezed below %1").arg(leastWidth(t));
            }
        } else if (const auto* l = dynamic_cast<const Lab*>(w)) {
            // A caption names what its figures are: cut, they read as some other thing.
            if (const QString lost = lostWords(l, names); !lost.isEmpty())
                out << describe(w, root) + ": cut, losing " + lost;
        } else if (dynamic_cast<const FlatButton*>(w) || dynamic_cast<const Segmented*>(w)) {
            if (const auto* b = dynamic_cast<const FlatButton*>(w))
                if (const QString lost = lostWords(b, names); !lost.isEmpty())
                    out << describe(w, root) + ": cut, losing " + lost;
            // A button whose label carries an outside name may give way down to its least width.
            if (w->width() < leastWidth(w))
                out << describe(w, root) + QStringLiteral(": squeezed below %1").arg(leastWidth(w));
        }
    }
    return out;
}

// One state of the window: what is shown, and what is done on it once shown.
struct View {
    const char* name;
    std::function<void(LongNamesWindow&)> open;
};

SettingsPage* settingsPage(LongNamesWindow& x) { return dynamic_cast<SettingsPage*>(x.root->page()); }

// `page` once the window shows it, as its own class; null when it is another.
template <class P>
P* shownPage(LongNamesWindow& x, Page page) {
    x.model().setPage(page);
    x.settle();
    return dynamic_cast<P*>(x.root->page());
}

std::vector<View> everyView() {
    std::vector<View> views = {
        {"overview", [](LongNamesWindow& x) { x.model().setPage(Page::overview()); }},
        {"apps", [](LongNamesWindow& x) { x.model().setPage(Page::apps()); }},
        {"apps with an app open",
         [](LongNamesWindow& x) {
             x.model().setPage(Page::apps());
             x.model().setExpandedApp("proc:" + longUnbroken);
         }},
        {"apps with a search that matches nothing",
         [](LongNamesWindow& x) {
             auto* page = shownPage<AppsPage>(x, Page::apps());
             ASSERT_TRUE(page);
             page->searchField()->setText(QString::fromStdString("no such thing as " + longUnbroken + longUnbroken));
         }},
        {"agents", [](LongNamesWindow& x) { x.model().setPage(Page::agents()); }},
        {"sensors", [](LongNamesWindow& x) { x.model().setPage(Page::sensors()); }},
        {"sensors with the sound card's long name",
         [](LongNamesWindow& x) {
             auto* page = shownPage<SensorsPage>(x, Page::sensors());
             ASSERT_TRUE(page);
             page->setOutputDevice(QString::fromStdString(longOutput));
         }},
        {"alerts", [](LongNamesWindow& x) { x.model().setPage(Page::alerts()); }},
        {"settings", [](LongNamesWindow& x) { x.model().setPage(Page::settings()); }},
        {"settings asking to erase and to shorten",
         [](LongNamesWindow& x) {
             x.model().setPage(Page::settings());
             x.settle();
             SettingsPage* page = settingsPage(x);
             ASSERT_TRUE(page);
             page->eraseButton()->click();
             page->retention()->segment(0)->click();
         }},
        {"welcome",
         [](LongNamesWindow& x) {
             x.model().setPage(Page::settings());
             x.model().setShowWelcome(true);
         }},
        {"share",
         [](LongNamesWindow& x) {
             x.model().setPage(Page::settings());
             x.model().setShareOpen(true);
         }},
        {"quit confirmation",
         [](LongNamesWindow& x) {
             x.model().setPage(Page::apps());
             x.model().confirmQuit(x.model().snapshot().apps.front());
         }},
    };
    for (Metric m : allMetrics)
        views.push_back({"a metric page", [m](LongNamesWindow& x) { x.model().setPage(Page::metricPage(m)); }});
    return views;
}

// Every text, label and name a person can see in the window now.
QStringList shownTexts(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root)) continue;
        if (const auto* t = dynamic_cast<const Text*>(w)) out << t->text();
        if (const auto* b = dynamic_cast<const FlatButton*>(w)) out << b->label();
        // Captions and chips draw their own words: section heads and badges are among them.
        if (const auto* l = dynamic_cast<const Lab*>(w)) out << l->text();
        if (const auto* g = dynamic_cast<const Tag*>(w)) out << g->text();
        if (!w->accessibleName().isEmpty()) out << w->accessibleName();
    }
    return out;
}

TEST(PagesFit, EveryPageAndModalFitsTheWindowWithLongNames) {
    for (QSize size : {MainWindow::minimumContent, MainWindow::initialContent}) {
        for (const View& view : everyView()) {
            SCOPED_TRACE(QStringLiteral("%1 at %2x%3").arg(view.name).arg(size.width()).arg(size.height()).toStdString());
            LongNamesWindow x(size);
            ASSERT_TRUE(x.window.show());
            x.settle();
            view.open(x);
            x.settle();
            QStringList found = faults(&x.window.root);
            if (x.window.root.size() != size)
                found << QStringLiteral("the window grew to %1x%2").arg(x.window.root.width()).arg(x.window.root.height());
            EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral("\n")).toStdString();
        }
    }
}

// The overview at its smallest over alerts and machines for which the column can make room: the rows
// give up what the card needs, and the card keeps its padding.
TEST(PagesFit, TheOverviewsAlertCardKeepsItsPadding) {
    const struct {
        const char* name;
        std::string title;
        bool battery;
    } cases[] = {
        {"a two-line title with a battery row", "Code moved 3.4 GB in the last hour", true},
        {"a three-line title without a battery row", longSpaced + " moved 3.4 GB in the last hour", false},
        {"a one-line title with a battery row", "Firefox grew by 2.1 GB", true},
    };
    for (QSize size : {MainWindow::minimumContent, MainWindow::initialContent})
        for (const auto& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 at %2x%3").arg(c.name).arg(size.width()).arg(size.height()).toStdString());
            LongNamesWindow x(size, [&](std::vector<AlertEvent>& alerts, Snapshot& s) {
                alerts.front().title = c.title;
                s.battery.present = c.battery;
            });
            ASSERT_TRUE(x.window.show());
            x.settle();
            x.model().setPage(Page::overview());
            x.settle();
            const auto columns = x.window.root.findChildren<SideColumn*>();
            ASSERT_EQ(columns.size(), 1);
            ASSERT_TRUE(columns.front()->alertCard()->isVisibleTo(columns.front()));
            const QStringList found = columnFaults(columns.front(), false);
            EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral("\n")).toStdString();
        }
}

// The Mac's places, gestures and behaviours, which this program's texts name in this platform's words;
// and those words put where a Mac name stood bare ("like Finder" is no "like file manager").
TEST(PagesFit, NoTextNamesTheMacsPlaces) {
    static const QRegularExpression mac(
        QStringLiteral("\\b(Mac|macOS|Finder|Dock|System Settings|Apple|Activity Monitor|Login Items|menu bar|"
                       "startup disk)\\b|\\x{2318}|\\b(like|than|unlike) (file manager|task bar|tray|system settings|"
                       "system disk|computer)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    LongNamesWindow x(MainWindow::initialContent);
    ASSERT_TRUE(x.window.show());
    for (const View& view : everyView()) {
        SCOPED_TRACE(view.name);
        x.model().setShowWelcome(false);
        x.model().setShareOpen(false);
        x.model().setQuitRequest(std::nullopt);
        x.settle();
        view.open(x);
        x.settle();
        for (const QString& text : shownTexts(&x.window.root))
            EXPECT_FALSE(mac.match(text).hasMatch()) << text.toStdString();
    }
}

}  // namespace
}  // namespace vt::ui::test

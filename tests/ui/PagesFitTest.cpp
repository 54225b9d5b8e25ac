// Every page and modal of the window at its smallest size and at its usual one, over a machine whose
// names are long: nothing visible reaches past the window or out of the panel that holds it, no button
// or one-line text is squeezed below the width it asks for, and no wrapping text is cut or loses lines.
// Every text shown also names this platform's places, never the Mac's.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QRegularExpression>
#include <functional>

#include "LongNamesSample.h"
#include "UiFixtures.h"
#include "state/ModelFixture.h"
#include "state/Settings.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Panels.h"
#include "ui/kit/core/Text.h"
#include "ui/pages/SettingsPage.h"
#include "ui/root/RootView.h"

namespace vt::ui::test {
namespace {

// The whole window over the long-named machine, with kept alerts and agent access on.
struct LongNamesWindow {
    explicit LongNamesWindow(QSize size) : window(size) {
        f.settings.setValue(settingsKey::alerts, encodeAlerts(longNamesAlerts(f.clock.now())));
        f.make();
        model().start();
        model().setWindowVisible(true);
        model().setMcpEnabled(true);
        root = new RootView(model(), &window.root);
        auto* box = new QVBoxLayout(&window.root);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(root);
        auto s = f.sample();
        *s = longNamesSample();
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
    const QPoint at = w->mapTo(root, QPoint(0, 0));
    return what + QStringLiteral(" at x %1, %2 wide").arg(at.x()).arg(w->width());
}

// Every fault of fit among the visible widgets under `root`.
QStringList faults(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->width() <= 0) continue;
        // Only what lies inside a scrolled viewport's drawn height matters across; every width does.
        const int left = w->mapTo(root, QPoint(0, 0)).x(), right = left + w->width();
        if (left < 0 || right > root->width()) out << describe(w, root) + ": past the window";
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
            // A text with a limit of lines stops there by design; one without wraps onto all it needs.
            if (t->style().lineLimit == 0) {
                if (layoutText(t->text(), t->style(), t->width()).elided) out << describe(w, root) + ": cut";
                else if (t->height() < t->heightForWidth(t->width()))
                    out << describe(w, root) + QStringLiteral(": %1 high of %2").arg(t->height()).arg(t->heightForWidth(t->width()));
            } else if (t->style().lineLimit == 1 && t->width() < leastWidth(t)) {
                out << describe(w, root) + QStringLiteral(": squeezed below %1").arg(leastWidth(t));
            }
        } else if (dynamic_cast<const FlatButton*>(w) || dynamic_cast<const Segmented*>(w)) {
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

std::vector<View> everyView() {
    std::vector<View> views = {
        {"overview", [](LongNamesWindow& x) { x.model().setPage(Page::overview()); }},
        {"apps", [](LongNamesWindow& x) { x.model().setPage(Page::apps()); }},
        {"apps with an app open",
         [](LongNamesWindow& x) {
             x.model().setPage(Page::apps());
             x.model().setExpandedApp("proc:" + longUnbroken);
         }},
        {"agents", [](LongNamesWindow& x) { x.model().setPage(Page::agents()); }},
        {"sensors", [](LongNamesWindow& x) { x.model().setPage(Page::sensors()); }},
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
    for (QSize size : {QSize(1040, 700), QSize(1180, 780)}) {
        for (const View& view : everyView()) {
            SCOPED_TRACE(QStringLiteral("%1 at %2x%3").arg(view.name).arg(size.width()).arg(size.height()).toStdString());
            LongNamesWindow x(size);
            ASSERT_TRUE(x.window.show());
            x.settle();
            view.open(x);
            x.settle();
            const QStringList found = faults(&x.window.root);
            EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral("\n")).toStdString();
        }
    }
}

// The Mac's places, gestures and behaviours, which this program's texts name in this platform's words.
TEST(PagesFit, NoTextNamesTheMacsPlaces) {
    static const QRegularExpression mac(
        QStringLiteral("\\b(Mac|macOS|Finder|Dock|System Settings|Apple|Activity Monitor|Login Items|menu bar|"
                       "startup disk)\\b|\\x{2318}"),
        QRegularExpression::CaseInsensitiveOption);
    LongNamesWindow x(QSize(1180, 780));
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

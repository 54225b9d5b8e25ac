#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <set>

#include "RootFixture.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Chrome.h"
#include "ui/kit/Panels.h"
#include "ui/pages/alerts/AlertsPage.h"
#include "ui/pages/apps/AppsPage.h"
#include "ui/pages/metric/MetricPage.h"
#include "ui/pages/overview/OverviewPage.h"
#include "ui/pages/share/ShareModal.h"
#include "ui/root/QuitModal.h"
#include "ui/root/Sidebar.h"
#include "ui/root/ToastView.h"
#include "ui/root/WelcomeModal.h"

namespace vt::ui {
namespace {

using test::RootFixture;
using Modal = RootView::Modal;

TEST(RootView, TheHighestModalAskedForWins) {
    struct Case {
        bool quit, welcome, share;
        Modal shown;
    };
    const Case cases[] = {
        {false, false, false, Modal::none},  {false, false, true, Modal::share}, {false, true, false, Modal::welcome},
        {false, true, true, Modal::welcome}, {true, false, false, Modal::quit},  {true, false, true, Modal::quit},
        {true, true, false, Modal::quit},    {true, true, true, Modal::quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quit << c.welcome << c.share);
        EXPECT_EQ(RootView::modalFor(c.quit, c.welcome, c.share), c.shown);

        // The same through the model, and the scrim holds that modal's view.
        RootFixture x;
        x.model().setShareOpen(c.share);
        x.model().setShowWelcome(c.welcome);
        if (c.quit) x.model().confirmQuit(test::appOf("Mail", {}));
        x.settle();
        EXPECT_EQ(x.root->modal(), c.shown);
        ModalScrim* scrim = x.root->scrim();
        ASSERT_EQ(scrim != nullptr, c.shown != Modal::none);
        if (!scrim) continue;
        QWidget* content = scrim->content();
        switch (c.shown) {
            case Modal::quit:
                EXPECT_TRUE(dynamic_cast<QuitModal*>(content));
                break;
            case Modal::welcome:
                EXPECT_TRUE(dynamic_cast<WelcomeModal*>(content));
                break;
            case Modal::share:
                EXPECT_TRUE(dynamic_cast<ShareModal*>(content));
                break;
            case Modal::none:
                break;
        }
    }
}

TEST(RootView, AnOutrankedModalComesBackWhenTheHigherOneCloses) {
    RootFixture x;
    ASSERT_TRUE(x.show());
    x.model().setShareOpen(true);
    x.model().setShowWelcome(true);
    x.settle();
    EXPECT_EQ(x.root->modal(), Modal::welcome);

    // A quit asked meanwhile (by an agent, say) takes the place of both.
    x.model().confirmQuit(test::appOf("Mail", {}));
    x.settle();
    EXPECT_EQ(x.root->modal(), Modal::quit);

    // Escape answers the quit; the welcome is back, with both switches on again.
    x.key(Qt::Key_Escape);
    EXPECT_FALSE(x.model().quitRequest());
    ASSERT_EQ(x.root->modal(), Modal::welcome);
    auto* welcome = dynamic_cast<WelcomeModal*>(x.root->scrim()->content());
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(welcome->loginSwitch()->isOn());
    EXPECT_TRUE(welcome->notifySwitch()->isOn());

    x.key(Qt::Key_Escape);
    EXPECT_FALSE(x.model().showWelcome());
    EXPECT_EQ(x.root->modal(), Modal::share);
    EXPECT_TRUE(x.model().shareOpen());

    x.key(Qt::Key_Escape);
    EXPECT_FALSE(x.model().shareOpen());
    EXPECT_EQ(x.root->modal(), Modal::none);
    EXPECT_EQ(x.root->scrim(), nullptr);
}

// Beside the card and Escape both clear the request, and nothing is asked to quit.
TEST(RootView, DismissingTheQuitConfirmationSignalsNothing) {
    for (bool byClick : {false, true}) {
        SCOPED_TRACE(byClick ? "click beside the card" : "Escape");
        RootFixture x;
        ASSERT_TRUE(x.show());
        vt::test::Child child;
        x.deliver({test::appOf("sleep", {&child})}, test::processesOf({&child}));
        x.model().confirmQuit(x.model().latest().apps.front());
        x.settle();
        ASSERT_EQ(x.root->modal(), Modal::quit);
        QSignalSpy toasts(&x.model(), &Model::toastChanged);

        if (byClick)
            x.window.click(x.window.map(x.root, QPoint(40, 40)));
        else
            x.key(Qt::Key_Escape);
        x.settle();

        EXPECT_FALSE(x.model().quitRequest());
        EXPECT_EQ(x.root->modal(), Modal::none);
        EXPECT_EQ(toasts.count(), 0);
        EXPECT_EQ(child.endedBy(0.3), 0);
    }
}

TEST(RootView, EveryPageChangeBuildsTheNewPageAndTheSamePageIsKept) {
    RootFixture x;
    ASSERT_TRUE(x.show());
    EXPECT_TRUE(dynamic_cast<OverviewPage*>(x.root->page()));

    x.model().setPage(Page::metricPage(Metric::cpu));
    x.settle();
    QPointer<QWidget> cpu = x.root->page();
    ASSERT_TRUE(cpu);

    // The same page again keeps its view (and what the person did in it).
    x.model().setPage(Page::metricPage(Metric::cpu));
    x.settle();
    EXPECT_EQ(x.root->page(), cpu.data());

    // Another metric is another page, even though both are metric pages: the old one is gone.
    x.model().setPage(Page::metricPage(Metric::memory));
    x.settle();
    EXPECT_TRUE(cpu.isNull());
    auto* memory = dynamic_cast<MetricPage*>(x.root->page());
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->metric(), Metric::memory);
    EXPECT_TRUE(memory->isVisible());

    x.model().setPage(Page::apps());
    x.settle();
    EXPECT_TRUE(dynamic_cast<AppsPage*>(x.root->page()));
    x.model().setPage(Page::alerts());
    x.settle();
    EXPECT_TRUE(dynamic_cast<AlertsPage*>(x.root->page()));
    // One page at a time in the page area.
    EXPECT_EQ(x.root->pageArea()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

// A widget shown before it has a parent opens as a window of its own for a moment, which takes the
// keyboard from the program's window: no page or modal may do that while it is built.
TEST(RootView, NoPageOrModalOpensAWindowOfItsOwn) {
    RootFixture x;
    ASSERT_TRUE(x.show());
    struct Windows : QObject {
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
                opened.push_back(o->metaObject()->className());
            return false;
        }
        std::vector<std::string> opened;
    } windows;
    qApp->installEventFilter(&windows);
    for (Page page : {Page::apps(), Page::agents(), Page::sensors(), Page::alerts(), Page::settings(),
                      Page::metricPage(Metric::cpu), Page::overview()}) {
        x.model().setPage(page);
        x.settle();
    }
    x.model().setShareOpen(true);
    x.settle();
    x.model().setShowWelcome(true);
    x.settle();
    x.model().confirmQuit(test::appOf("Mail", {}));
    x.settle();
    qApp->removeEventFilter(&windows);
    EXPECT_EQ(windows.opened, std::vector<std::string>{});
    EXPECT_EQ(QApplication::activeWindow(), &x.window.root);
}

TEST(RootView, SidebarDividerAndPageShareTheWindow) {
    RootFixture x;
    ASSERT_TRUE(x.show());
    EXPECT_EQ(x.root->sidebar()->geometry(), QRect(0, 0, Sidebar::width, 780));
    EXPECT_EQ(x.root->divider()->geometry(), QRect(Sidebar::width, 0, 1, 780));
    EXPECT_EQ(x.root->pageArea()->geometry(), QRect(Sidebar::width + 1, 0, 1180 - Sidebar::width - 1, 780));
    EXPECT_EQ(x.root->page()->geometry(), x.root->pageArea()->rect());
}

// The card is what is centred: its hard shadow, which sticks out at the right and the bottom, is not.
TEST(RootView, EveryModalCardIsCentredInTheWindow) {
    for (Modal modal : {Modal::quit, Modal::welcome, Modal::share}) {
        SCOPED_TRACE(int(modal));
        RootFixture x;
        ASSERT_TRUE(x.show());
        x.model().setShareOpen(modal == Modal::share);
        x.model().setShowWelcome(modal == Modal::welcome);
        if (modal == Modal::quit) x.model().confirmQuit(test::appOf("Mail", {}));
        x.settle();
        ASSERT_TRUE(x.root->scrim());
        const ModalCard* card = ModalCard::within(x.root->scrim()->content());
        ASSERT_TRUE(card);
        const QRectF shown(card->mapTo(x.root, card->card().topLeft()), card->card().size());
        EXPECT_NEAR(shown.center().x(), QRectF(x.root->rect()).center().x(), 1);
        EXPECT_NEAR(shown.center().y(), QRectF(x.root->rect()).center().y(), 1);
    }
}

// While a modal is up the keyboard stays in it: Tab and Backtab go round its own controls, and no key
// reaches the page or the sidebar below.
TEST(RootView, AnOpenModalKeepsTheKeyboard) {
    RootFixture x;
    ASSERT_TRUE(x.show());
    x.root->sidebar()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // onto a sidebar item
    x.model().setShowWelcome(true);
    x.settle();
    ModalScrim* scrim = x.root->scrim();
    ASSERT_TRUE(scrim);
    auto inside = [&] {
        QWidget* f = QApplication::focusWidget();
        return f && (f == scrim || scrim->isAncestorOf(f));
    };
    EXPECT_TRUE(inside());
    std::set<QWidget*> visited;
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            EXPECT_TRUE(inside()) << i;
            visited.insert(QApplication::focusWidget());
        }
    }
    EXPECT_GT(visited.size(), 1u);  // the modal's controls take the focus in turn
    // A Space that the modal's control does not take stops at the modal.
    x.model().setPage(Page::overview());
    scrim->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    x.settle();
    EXPECT_EQ(x.model().page(), Page::overview());
    EXPECT_TRUE(x.model().showWelcome());
}

TEST(RootView, TheToastShowsAboveAnOpenModalAtTheFootOfTheWindow) {
    RootFixture x;
    ASSERT_TRUE(x.show());
    x.model().setShowWelcome(true);
    x.settle();
    x.model().show("Image copied");
    x.settle();
    ToastView* toast = x.root->toast();
    ASSERT_TRUE(toast->isVisible());
    const QObjectList& layers = x.root->children();
    EXPECT_GT(layers.indexOf(toast), layers.indexOf(x.root->scrim()));
    const QRect box = ToastView::boxRect(x.root->size(), toast->text());
    EXPECT_EQ(toast->geometry().topLeft(), box.topLeft());
    EXPECT_EQ(box.bottom() + 1, 780 - ToastView::bottomGap);
    EXPECT_EQ(box.left() + box.right() + 1, 1180);
    // A picture of the whole window shows the mint box there, over the dimmed welcome.
    const QImage picture = renderWidget(x.root, 1);
    EXPECT_EQ(picture.pixelColor(590, box.bottom() - 3), Theme::mint());
}

}  // namespace
}  // namespace vt::ui

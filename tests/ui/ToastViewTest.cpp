/*
 * Drives the toast view through a root fixture whose timers are advanced by hand, checking how
 * long messages stay up and how the entry spring moves. Text goes in through the model and is read
 * back from the view after the fixture settles. Each timing test builds its own fixture, so no
 * message carries over.
 */
#include <gtest/gtest.h>

#include "RootFixture.h"
#include "ui/root/ToastView.h"

namespace vt::ui {
namespace {

using test::RootFixture;

struct Toast {
    Toast() { EXPECT_TRUE(x.show()); }
    ToastView* view() { return x.root->toast(); }
    void say(const std::string& text) {
        x.model().show(text);
        x.settle();
    }
    void wait(double seconds) {
        x.f.timers.advance(seconds);
        x.settle();
    }
    // The text on screen; empty when the toast is hidden.
    QString shown() { return view()->isVisible() && view()->isShown() ? view()->text() : QString(); }
    RootFixture x;
};

TEST(ToastView, OneMessageShowsAtOnceForItsTime) {
    Toast t;
    EXPECT_FALSE(t.view()->isVisible());
    t.say("History erased");
    EXPECT_EQ(t.shown(), "History erased");
    t.wait(2.5);
    EXPECT_EQ(t.shown(), "History erased");
    // Now 2.6 s in: the message must expire after 2.5 s and by 2.6 s.
    t.wait(0.1);
    EXPECT_EQ(t.shown(), "");
    EXPECT_FALSE(t.view()->isVisible());
}

TEST(ToastView, ANewerMessageKeepsItsOwnFullTime) {
    Toast t;
    t.say("Image copied");
    t.wait(2);
    t.say("Muted until tomorrow");
    EXPECT_EQ(t.shown(), "Muted until tomorrow");
    t.wait(0.7);  // past the first message's time
    EXPECT_EQ(t.shown(), "Muted until tomorrow");
    // 0.7 + 1.9 makes 2.6 s since the second message, when a lone one is gone too.
    t.wait(1.9);
    EXPECT_EQ(t.shown(), "");
}

TEST(ToastView, TheSameTextAgainDoesNotExtendIt) {
    Toast t;
    t.say("Image copied");
    t.wait(2);
    t.say("Image copied");
    // 2.6 s after the first call but 0.6 s after the repeat, so a restarted timer would still show
    // the text.
    t.wait(0.6);
    EXPECT_EQ(t.shown(), "");
}

// The box sits on its place after a short spring that barely passes it.
TEST(ToastView, TheSpringSettles) {
    EXPECT_EQ(ToastView::spring(0), 0);
    double peak = 0;
    for (int ms = 0; ms <= ToastView::springMs; ++ms) peak = std::max(peak, ToastView::spring(ms / 1000.0));
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.02);
    EXPECT_NEAR(ToastView::spring(ToastView::springMs / 1000.0), 1.0, 0.002);
}

}  // namespace
}  // namespace vt::ui

/*
 * Checks the kit's buttons, text link, segmented picker, switch and setting row by their pixels,
 * signals, sizes and accessibility data. A typical test puts a widget in a window or on a bare
 * page, sends it pointer or key events, renders it at scale 2 and samples single places of the
 * picture. Where the sample still has the sentinel colour, the widget drew nothing. Positions are
 * in points, and a fraction such as 0.25 falls in the first device pixel of a point, which is how
 * one-point borders are hit. A signal spy counts from where it is made, so its place among the
 * steps matters.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "UiProbe.h"
#include "UiFixtures.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Motion.h"
#include "ui/kit/core/Render.h"

namespace vt::ui {
namespace {

using test::at;
using test::blend;
using test::near;
using test::sentinel;

// Motion on for one test.
struct MotionOn {
    // The switch is shared by the whole program, so the destructor turns it off again even when a
    // failed ASSERT leaves the test early. It sets off rather than the earlier state, so two of
    // these must not be nested.
    MotionOn() { Motion::setEnabled(true); }
    ~MotionOn() { Motion::setEnabled(false); }
};

// Held, the whole button moves a point right and down and keeps its size: its four borders all move.
TEST(FlatButton, PressedMovesTheWholeButtonByOnePoint) {
    test::Window w;
    auto* b = new FlatButton("Quit", FlatButton::Kind::primary, false, &w.root);
    b->move(20, 20);
    ASSERT_TRUE(w.show());
    const QRect rest = b->geometry();
    // Halves are taken in floating point, since QRect::center() would round to a whole point.
    const double midX = rest.x() + rest.width() / 2.0, midY = rest.y() + rest.height() / 2.0;
    // Columns and rows of the window: the first inside each edge of the button at rest, and the first past it.
    const double left = rest.x() + 0.25, top = rest.y() + 0.25;
    // For a button at x 20 that is 60 wide, right is 80.25: just outside at rest, and on the
    // border once the button has moved to 21.
    const double right = rest.x() + rest.width() + 0.25, bottom = rest.y() + rest.height() + 0.25;
    const QImage atRest = renderWidget(&w.root, 2, sentinel);
    EXPECT_TRUE(near(at(atRest, left, midY), Theme::night.edge()));
    EXPECT_TRUE(near(at(atRest, left + 1, midY), Theme::mint()));
    EXPECT_TRUE(near(at(atRest, right, midY), sentinel));
    EXPECT_TRUE(near(at(atRest, midX, bottom), sentinel));

    QTest::mousePress(b, Qt::LeftButton, {}, b->rect().center());
    ASSERT_TRUE(b->isDown());
    EXPECT_EQ(b->geometry(), rest.translated(1, 1));
    const QImage held = renderWidget(&w.root, 2, sentinel);
    // The column the border left shows the window's ground again, and the border is found one
    // point further in.
    EXPECT_TRUE(near(at(held, left, midY), sentinel));
    EXPECT_TRUE(near(at(held, left + 1, midY), Theme::night.edge()));
    EXPECT_TRUE(near(at(held, midX, top), sentinel));
    EXPECT_TRUE(near(at(held, midX, top + 1), Theme::night.edge()));
    // This column held the right border at rest. Fill here and border one point further on prove a
    // move, where a button that merely shrank or grew would fail one of the two.
    EXPECT_TRUE(near(at(held, right - 1, midY), Theme::mint()));
    EXPECT_TRUE(near(at(held, right, midY), Theme::night.edge()));
    EXPECT_TRUE(near(at(held, midX, bottom), Theme::night.edge()));

    // Made after the press, so it counts what the release brings. The release point is given in
    // the button's own coordinates and stays inside it although it has moved.
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    QTest::mouseRelease(b, Qt::LeftButton, {}, b->rect().center());
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(b->geometry(), rest);
    EXPECT_TRUE(near(at(renderWidget(&w.root, 2, sentinel), left, midY), Theme::night.edge()));
}

// A button that ends where its row ends (the erase button of the settings) keeps all four edges while
// held: the point it moves right and down is not cut off by the row, in every kind and size.
TEST(FlatButton, PressedAtTheEndOfItsRowKeepsAllFourEdges) {
    using Kind = FlatButton::Kind;
    for (Kind kind : {Kind::primary, Kind::secondary, Kind::danger, Kind::quiet}) {
        for (bool compact : {false, true}) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << (compact ? " compact" : ""));
            test::Window w;
            auto* row = new QWidget(&w.root);
            auto* b = new FlatButton(QString::fromUtf8("Erase history…"), kind, compact, row);
            // The row is exactly as large as the button wants to be, so the held button's right
            // and bottom edges lie one point outside it, where a parent normally clips its
            // children.
            row->setGeometry(QRect(QPoint(20, 20), b->sizeHint()));
            ASSERT_TRUE(w.show());
            // The button's geometry is relative to the row; the samples below are taken from a
            // picture of the window.
            const QRect rest = b->geometry().translated(row->pos());
            // Hovered, as a pointer that presses it is: the quiet kind shows its border only then.
            QTest::mouseMove(&w.root, rest.center());
            QTest::mousePress(b, Qt::LeftButton, {}, b->rect().center());
            ASSERT_TRUE(b->isDown());
            const FlatButton::Look look = FlatButton::look(kind, true, Theme::night);
            // Both colours are optional and are dereferenced below, so a look without one must end
            // the test here.
            ASSERT_TRUE(look.border && look.ground);
            const QImage held = renderWidget(&w.root, 2, sentinel);
            // The first column and row of each moved edge, and the ground just inside the right one.
            const double left = rest.x() + 1.25, top = rest.y() + 1.25;
            // The button now covers one point past its resting end. With x 20 and width 60 it
            // spans 21 to 81, so its right border is sampled at 80.25 and the empty window at
            // 81.25.
            const double right = rest.x() + rest.width() + 0.25, bottom = rest.y() + rest.height() + 0.25;
            const double midX = rest.center().x() + 0.25, midY = rest.center().y() + 0.25;
            EXPECT_TRUE(near(at(held, left, midY), *look.border));
            EXPECT_TRUE(near(at(held, midX, top), *look.border));
            EXPECT_TRUE(near(at(held, right, midY), *look.border)) << "right edge";
            EXPECT_TRUE(near(at(held, midX, bottom), *look.border)) << "bottom edge";
            // Taken near the top right corner, where no letter of the label can be hit instead of
            // the ground.
            EXPECT_TRUE(near(at(held, right - 1, top + 2), *look.ground));
            EXPECT_TRUE(near(at(held, right + 1, midY), sentinel));

            QTest::mouseRelease(b, Qt::LeftButton, {}, b->rect().center());
            const QImage released = renderWidget(&w.root, 2, sentinel);
            // After the release the border is back in its resting column and nothing of the held
            // picture remains beside it.
            EXPECT_TRUE(near(at(released, right - 1, midY), *look.border));
            EXPECT_TRUE(near(at(released, right, midY), sentinel));
        }
    }
}

TEST(FlatButton, DisabledThroughTheTreeIsFadedAndDeaf) {
    // Every kind fades as one picture: ground and border at 0.4 over what lies beneath.
    const QColor ground(0, 0, 0);
    // What an enabled button of the kind shows at rest. The fading is worked out from these
    // colours further down; no border means the ground shows through at the edge.
    struct Case {
        FlatButton::Kind kind;
        QColor fill;
        std::optional<QColor> border;
    };
    const Theme t = Theme::paper;
    const Case cases[] = {
        {FlatButton::Kind::primary, Theme::mint(), t.edge()},
        {FlatButton::Kind::secondary, t.panel(), t.line2()},
        {FlatButton::Kind::danger, Theme::coral(), t.edge()},
        {FlatButton::Kind::quiet, ground, std::nullopt},
    };
    for (const Case& c : cases) {
        test::Window w;
        setTheme(&w.root, t);
        // The holder is disabled in place of the button, so the test covers the state that Qt
        // hands down from a parent.
        auto* holder = new QWidget(&w.root);
        auto* b = new FlatButton("Save & quit", c.kind, false, holder);
        holder->resize(b->sizeHint());
        ASSERT_TRUE(w.show());
        holder->setEnabled(false);
        EXPECT_FALSE(b->isEnabled());
        const QImage img = renderWidget(b, 2, ground);
        const double midY = b->height() / 2.0;
        SCOPED_TRACE(int(c.kind));
        // Two points in is past the border and before the label. Over black, a fill channel of 200
        // comes out as 80.
        EXPECT_TRUE(near(at(img, 2, midY), blend(ground, c.fill, 0.4)));
        // A translucent border lies over the ground inside the layer, and the layer fades as one.
        const QColor expectedBorder = c.border ? blend(ground, c.border->alpha() == 255 ? *c.border
                                                                                         : blend(c.fill, *c.border, c.border->alphaF()),
                                                       0.4)
                                               : ground;
        // Fading the border and the fill one after the other would let the fill shine through the
        // border and give another colour here.
        EXPECT_TRUE(near(at(img, 0.25, midY), expectedBorder));

        QSignalSpy clicked(b, &QAbstractButton::clicked);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Space);
        EXPECT_EQ(clicked.count(), 0);
        holder->setEnabled(true);
        // Enabling the parent again brings back the full colour, so the fading leaves nothing
        // behind.
        EXPECT_TRUE(near(at(renderWidget(b, 2, ground), 2, midY), c.fill));
    }
}

TEST(FlatButton, QuietShowsALineBorderOnlyWhenHovered) {
    test::Window w;
    setTheme(&w.root, Theme::night);
    auto* b = new FlatButton("Later", FlatButton::Kind::quiet, false, &w.root);
    b->move(40, 40);
    ASSERT_TRUE(w.show());
    const double midY = b->height() / 2.0;
    QImage img = renderWidget(b, 2, sentinel);
    EXPECT_TRUE(near(at(img, 0.25, midY), sentinel));
    EXPECT_TRUE(near(at(img, 2, midY), sentinel));
    // The move is sent in window coordinates: 45, 45 is five points inside the button, which
    // starts at 40, 40.
    QTest::mouseMove(&w.root, QPoint(45, 45));
    ASSERT_TRUE(b->isHovered());
    img = renderWidget(b, 2, sentinel);
    EXPECT_TRUE(near(at(img, 0.25, midY), Theme::night.line()));
    EXPECT_TRUE(near(at(img, 2, midY), Theme::night.hover()));
    QTest::mouseMove(&w.root, QPoint(5, 5));
    EXPECT_FALSE(b->isHovered());
}

TEST(FlatButton, CompactIsSmallerInFontAndPadding) {
    const QString label = "Copy";
    const QSizeF regularText = idealTextSize(label, FlatButton::style(false));
    const QSizeF compactText = idealTextSize(label, FlatButton::style(true));
    EXPECT_LT(compactText.width(), regularText.width());
    // The text size is rounded up before the padding is added, so that the label is not cut. A
    // text of 30.2 by 15.6 gives 31 + 24 = 55 by 16 + 14 = 30 points.
    EXPECT_EQ(FlatButton::sizeFor(label, false),
              QSize(int(std::ceil(regularText.width())) + 24, int(std::ceil(regularText.height())) + 14));
    EXPECT_EQ(FlatButton::sizeFor(label, true),
              QSize(int(std::ceil(compactText.width())) + 18, int(std::ceil(compactText.height())) + 10));
    // Same colours either way.
    FlatButton a(label, FlatButton::Kind::danger, false), b(label, FlatButton::Kind::danger, true);
    // At 3, 3 both sizes show ground, clear of the border and of the label, so the two samples can
    // be compared directly.
    EXPECT_TRUE(near(at(renderWidget(&a, 2, sentinel), 3, 3), at(renderWidget(&b, 2, sentinel), 3, 3)));
}

TEST(FlatButton, KeyboardAndAccessibility) {
    test::Window w;
    auto* before = new FlatButton("Cancel", FlatButton::Kind::secondary, false, &w.root);
    auto* b = new FlatButton("Save & quit", FlatButton::Kind::primary, false, &w.root);
    b->move(0, 40);
    ASSERT_TRUE(w.show());
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    before->setFocus(Qt::OtherFocusReason);
    // Sent to the window rather than to a button, so the focus moves along the tab order, which
    // follows the order of creation.
    QTest::keyClick(&w.root, Qt::Key_Tab);
    ASSERT_TRUE(b->hasFocus());
    EXPECT_TRUE(b->showsFocus());
    QTest::keyClick(b, Qt::Key_Space);
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 2);

    // The label is shown and named as written: the '&' is no mnemonic, and Alt+Q does nothing.
    EXPECT_TRUE(b->text().isEmpty());
    // QAbstractButton makes a shortcut from an '&' in its text. The text property therefore stays
    // empty and the label is kept apart from it, which also means that the accessible name has to
    // come from the label.
    EXPECT_TRUE(b->shortcut().isEmpty());
    EXPECT_EQ(b->label(), "Save & quit");
    QTest::keyClick(&w.root, Qt::Key_Q, Qt::AltModifier);
    EXPECT_EQ(clicked.count(), 2);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "Save & quit");
    EXPECT_EQ(a->role(), QAccessible::Button);

    // Focus by the mouse draws no focus mark.
    QTest::mouseClick(before, Qt::LeftButton);
    // The other button is clicked first to take the focus away. Without that, this one would still
    // hold the focus it got by Tab, and the click would not test focus gained by the mouse.
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->hasFocus());
    EXPECT_FALSE(b->showsFocus());
}

TEST(TextLink, UnderlinedInInkWhileHovered) {
    test::Window w;
    setTheme(&w.root, Theme::paper);
    auto* link = new TextLink("Open log", &w.root);
    link->move(30, 30);
    ASSERT_TRUE(w.show());
    QSignalSpy clicked(link, &QAbstractButton::clicked);
    // Renders anew on each call, so a count belongs to the hover state of that moment. The
    // tolerance of 2 leaves out most of the blended pixels at the edges of the letters.
    auto inked = [&](QColor c) {
        // Count the pixels drawn in `c`: the text, plus the underline when hovered.
        const QImage img = renderWidget(link, 2, sentinel);
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += near(img.pixelColor(x, y), c, 2);
        return n;
    };
    EXPECT_GT(inked(Theme::paper.ink2()), 0);
    EXPECT_EQ(inked(Theme::paper.ink()), 0);
    const int restInk2 = inked(Theme::paper.ink2());
    QTest::mouseMove(&w.root, QPoint(33, 33));
    ASSERT_TRUE(link->isHovered());
    EXPECT_EQ(inked(Theme::paper.ink2()), 0);
    // The same letters are drawn in both states, so text alone would give about the resting count.
    EXPECT_GT(inked(Theme::paper.ink()), restInk2);  // the underline adds a line of ink
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(link->title(), "Open log");
}

TEST(Segmented, EveryClickEmitsEvenOnTheSelectedSegment) {
    test::Window w;
    auto* picker = new Segmented({"1 h", "24 h", "7 d"}, 1, &w.root);
    picker->move(10, 10);
    ASSERT_TRUE(w.show());
    QSignalSpy activated(picker, &Segmented::activated);
    QAbstractButton* selected = picker->segment(1);
    // A checked button in an exclusive group does not toggle when clicked again, so a report that
    // hung on toggling would be missing here.
    QTest::mouseClick(selected, Qt::LeftButton);
    QTest::mouseClick(selected, Qt::LeftButton);
    ASSERT_EQ(activated.count(), 2);
    EXPECT_EQ(activated[0][0].toInt(), 1);
    EXPECT_EQ(activated[1][0].toInt(), 1);
    EXPECT_EQ(picker->selection(), 1);

    QTest::mouseClick(picker->segment(2), Qt::LeftButton);
    EXPECT_EQ(activated.count(), 3);
    EXPECT_EQ(picker->selection(), 2);
    EXPECT_TRUE(picker->segment(2)->isChecked());
    EXPECT_FALSE(picker->segment(1)->isChecked());

    // Set in code: shown, not reported. Space on a focused segment is a click.
    picker->setSelection(0);
    EXPECT_EQ(activated.count(), 3);
    picker->segment(0)->setFocus();
    // Segment 0 is already selected by the code above, so this also shows that a key press reports
    // a choice that changes nothing.
    QTest::keyClick(picker->segment(0), Qt::Key_Space);
    EXPECT_EQ(activated.count(), 4);
    EXPECT_EQ(activated[3][0].toInt(), 0);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(picker->segment(0));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "1 h");
    EXPECT_TRUE(a->state().checked);
}

TEST(Segmented, InvertedSelectionRulesAndBorder) {
    QWidget page;
    setTheme(&page, Theme::night);
    const Theme t = Theme::night;
    auto* picker = new Segmented({"cpu", "mem"}, 0, &page);
    picker->resize(picker->sizeHint());
    const std::vector<QRect> rects = Segmented::segmentRects({"cpu", "mem"});
    ASSERT_EQ(rects.size(), 2u);
    // QRect::right() is the last column inside the rectangle. If the first segment ends at 30, the
    // rule takes column 31 and the second segment starts at 32.
    EXPECT_EQ(rects[1].left(), rects[0].right() + 2);  // a 1-point rule between them
    // The width ends with the last segment: the border is drawn over the segments and adds no room
    // of its own.
    EXPECT_EQ(picker->sizeHint(), QSize(rects[1].right() + 1, rects[0].height()));
    const double midY = picker->height() / 2.0;
    QImage img = renderWidget(picker, 2, sentinel);
    EXPECT_TRUE(near(at(img, 3, midY), t.ink()));               // selected: ink ground
    EXPECT_TRUE(near(at(img, rects[1].left() + 3, midY), sentinel));  // the other: clear
    // With a last column of 30 the rule covers 31 to 32, and this samples its middle, 31.5.
    EXPECT_TRUE(near(at(img, rects[0].right() + 1.5, midY), t.line2()));  // the rule
    EXPECT_TRUE(near(at(img, 0.25, midY), t.line2()));          // the border, over the inverted segment
    EXPECT_TRUE(near(at(img, 3, 0.25), t.line2()));
    EXPECT_TRUE(near(at(img, picker->width() - 0.25, midY), t.line2()));

    // A selection that is none of the options inverts nothing.
    picker->setSelection(5);
    // Index 5 is not clamped to the last option, and the segment that was selected before is
    // cleared.
    img = renderWidget(picker, 2, sentinel);
    EXPECT_TRUE(near(at(img, 3, midY), sentinel));
    EXPECT_FALSE(picker->segment(0)->isChecked());

    // One option: one segment, no rule.
    Segmented one({"only"}, 0);
    EXPECT_EQ(one.count(), 1);
    EXPECT_EQ(one.sizeHint(), Segmented::segmentSize("only"));
}

TEST(Segmented, TypedOptions) {
    enum class Unit { celsius, fahrenheit };
    QWidget page;
    SegmentedPicker<Unit> picker({Unit::celsius, Unit::fahrenheit}, Unit::fahrenheit,
                                 [](const Unit& u) { return u == Unit::celsius ? QString("°C") : QString("°F"); }, &page);
    std::vector<Unit> chosen;
    picker.onChosen([&](const Unit& u) { chosen.push_back(u); });
    EXPECT_EQ(picker.widget()->selection(), 1);
    // The first click changes the choice from Fahrenheit, the second repeats it. Both must arrive,
    // as typed values and not as indexes.
    picker.widget()->segment(0)->click();
    picker.widget()->segment(0)->click();
    EXPECT_EQ(chosen, (std::vector<Unit>{Unit::celsius, Unit::celsius}));
    picker.setSelection(std::nullopt);
    // No value maps to no index, so the picker can stand without a selection.
    EXPECT_EQ(picker.widget()->selection(), std::nullopt);
}

TEST(SquareSwitch, AtRestOffAndOn) {
    QWidget page;
    for (const Theme& t : {Theme::night, Theme::paper}) {
        setTheme(&page, t);
        auto* sw = new SquareSwitch(false, &page);
        EXPECT_EQ(sw->size(), QSize(34, 18));
        QImage img = renderWidget(sw, 2, sentinel);
        // The knob is 12 points wide: off it covers 3 to 15, on it covers 19 to 31. The samples at
        // 9 and 25 are the two centres.
        EXPECT_TRUE(near(at(img, 9, 9), t.ink3()));     // knob at the left
        EXPECT_TRUE(near(at(img, 26, 9), t.well()));    // track
        EXPECT_TRUE(near(at(img, 1.5, 9), t.well()));   // the knob is inset 3 points: track between
        sw->setOn(true);
        img = renderWidget(sw, 2, sentinel);
        EXPECT_TRUE(near(at(img, 25, 9), Theme::onPastel()));  // knob at the right
        EXPECT_TRUE(near(at(img, 8, 9), Theme::mint()));
        EXPECT_TRUE(near(at(img, 33.75, 9), t.edge()));
        EXPECT_TRUE(near(at(img, 32.5, 9), Theme::mint()));
        // The page would keep the switch until the end of the test; deleting it here takes it off
        // the page before the next theme is set.
        delete sw;
    }
}

TEST(SquareSwitch, ClickSlidesOverAnEaseOutAndReports) {
    test::Window w;
    auto* sw = new SquareSwitch(false, &w.root);
    sw->move(10, 10);
    ASSERT_TRUE(w.show());
    QSignalSpy toggled(sw, &QAbstractButton::toggled);
    // On and off again leaves the switch off, so the click below turns it on. This is done before
    // motion is enabled, so no slide is under way when the clock starts.
    sw->setOn(true);
    sw->setOn(false);
    EXPECT_EQ(toggled.count(), 0);  // set in code: not reported

    MotionOn motion;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(sw, Qt::LeftButton);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled[0][0].toBool());
    EXPECT_TRUE(sw->isOn());  // the value changes at once, the knob follows
    EXPECT_LT(sw->position(), 1);
    std::vector<double> seen;
    // The slide advances while events are processed. The limit of 5 seconds keeps a stuck slide
    // from hanging the test, and the check after the loop then fails.
    while (sw->position() < 1 && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        seen.push_back(sw->position());
    }
    EXPECT_EQ(sw->position(), 1);
    EXPECT_GE(clock.elapsed(), 100);  // it took about 0.12 s, not one step
    // Equal neighbours are allowed, because the loop can look more often than the knob moves. A
    // step back would fail.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // Mid-slide the knob is between its ends and the colours between theirs.
    const SquareSwitch::Look mid = SquareSwitch::look(0.5, Theme::night);
    // The knob travels 34 - 12 - 2 * 3 = 16 points, so halfway its left side is at 3 + 8 = 11.
    EXPECT_DOUBLE_EQ(mid.knob.left(), 11);
    EXPECT_DOUBLE_EQ(mid.knob.width(), 12);
    EXPECT_NEAR(mid.track.redF(), (Theme::night.well().redF() + Theme::mint().redF()) / 2, 0.01);
    const QImage img = renderPainted({34, 18}, 2, [&](QPainter& p) {
        SquareSwitch::paint(p, QRectF(0, 0, 34, 18), 0.5, true, false, Theme::night);
    }, sentinel);
    // The knob covers 11 to 23 here, so 17 is its centre and 5 lies on the track to its left. The
    // tolerance of 4 leaves room for rounding in the mixed colours.
    EXPECT_TRUE(near(at(img, 17, 9), mid.knobColour, 4));
    EXPECT_TRUE(near(at(img, 5, 9), mid.track, 4));
}

TEST(SquareSwitch, KeyboardAndAccessibility) {
    test::Window w;
    auto* sw = new SquareSwitch(true, &w.root);
    ASSERT_TRUE(w.show());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(sw);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::CheckBox);
    EXPECT_TRUE(a->state().checkable);
    EXPECT_TRUE(a->state().checked);
    EXPECT_EQ(a->text(QAccessible::Description), "On");
    QSignalSpy toggled(sw, &QAbstractButton::toggled);
    sw->setFocus();
    QTest::keyClick(sw, Qt::Key_Space);
    // The interface fetched before the key press must follow the change, since a screen reader may
    // hold on to it.
    EXPECT_FALSE(sw->isOn());
    EXPECT_FALSE(a->state().checked);
    EXPECT_EQ(a->text(QAccessible::Description), "Off");
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_FALSE(toggled[0][0].toBool());
    sw->setEnabled(false);
    QTest::mouseClick(sw, Qt::LeftButton);
    EXPECT_EQ(toggled.count(), 1);
}

TEST(SettingRow, TitleNoteAndControl) {
    test::Window w({360, 200});
    auto* sw = new SquareSwitch(false);
    auto* bare = new SettingRow("Open at login", std::nullopt, sw, &w.root);
    // Qt answers -1 when a widget's height does not depend on its width; the size hint is used
    // then.
    bare->setGeometry(0, 0, 360, bare->heightForWidth(360) > 0 ? bare->heightForWidth(360) : bare->sizeHint().height());
    ASSERT_TRUE(w.show());
    // Padding 11 above and below; the title alone, centred against the 18-point switch.
    EXPECT_EQ(bare->height(), 11 + std::max(18, int(std::ceil(QFontMetricsF(Font::ui(13, Weight::medium)).height()))) + 11);
    // In a row 360 wide the last column is 359, so the switch ends flush with the row.
    EXPECT_EQ(sw->geometry().right(), 359);
    EXPECT_NEAR(sw->geometry().center().y(), bare->height() / 2.0, 1);
    // A control without a name of its own is named by the title.
    EXPECT_EQ(sw->accessibleName(), "Open at login");

    // A long note wraps instead of pushing the control out of the row; the gap stays at least
    // 16 + 12 + 16 points.
    auto* sw2 = new SquareSwitch(true);
    const QString note = "Keeps the record unbroken, so the history pages have every minute of the day to show.";
    auto* noted = new SettingRow("Alert me", note, sw2, &w.root);
    const int width = 260;
    // The height is asked for at a fixed width, because a narrower row wraps the note into more
    // lines.
    const int height = noted->heightForWidth(width);
    noted->setGeometry(0, 60, width, height);
    // The positions are read after waiting events have run and the row has been drawn once; the
    // picture itself is dropped.
    QCoreApplication::processEvents();
    renderWidget(noted, 1);
    EXPECT_EQ(sw2->geometry().right(), width - 1);
    // The child found at the left, halfway down, is one of the texts, and its parent is the column
    // that holds them.
    const QWidget* column = noted->childAt(QPoint(2, height / 2))->parentWidget();
    ASSERT_NE(column, nullptr);
    // The 1 is taken off because right() is still inside the column. The switch starts at 260 - 34
    // = 226, so the column may reach 181 at most: 226 - 181 - 1 = 44.
    EXPECT_GE(sw2->geometry().left() - column->geometry().right() - 1, 44);
    // The first three numbers are a row as high as its switch, 40 points. More than 20 on top of
    // that is too much for a single line of note.
    EXPECT_GT(height, 11 + 18 + 11 + 20);  // the note took more than one line
}

}  // namespace
}  // namespace vt::ui

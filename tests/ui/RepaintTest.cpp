// A new sample repaints only what it changed: the columns of an app row whose figures moved, the
// reading of a sidebar row, nothing around a caption that kept its size, nothing for a selection that
// stayed. The screen must still show what a fresh widget would draw.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include "EventWatch.h"
#include "UiFixtures.h"
#include "state/ModelFixture.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Labels.h"
#include "ui/kit/core/CachedText.h"
#include "ui/kit/core/Render.h"
#include "ui/pages/apps/AppColumns.h"
#include "ui/pages/apps/AppRow.h"
#include "ui/root/SidebarItem.h"

namespace vt::ui {
namespace {

using Watch = test::EventWatch;

void flush() {
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

// What the window shows on its screen, which is what was painted into it, not a rendering anew.
QImage onScreen(QWidget& window) { return window.screen()->grabWindow(window.winId()).toImage(); }

AppUsage app() {
    AppUsage a;
    a.id = "proc:make";
    a.name = "make";
    a.pids = {100};
    a.cpu = 12;
    a.memory = 300'000'000;
    a.energy = 1.5;
    a.netIn = 2'000;
    a.impact = 3;
    return a;
}

// The column of the row each change shows in, and a row of the same width shown fresh.
TEST(Repaint, AnAppRowRepaintsOnlyTheColumnsThatChanged) {
    using Spans = appColumns::Spans;
    struct Case {
        const char* what;
        void (*change)(AppUsage&);
        QRectF Spans::*column;
    };
    const Case cases[] = {
        {"cpu", [](AppUsage& a) { a.cpu = 47; }, &Spans::cpu},
        {"memory", [](AppUsage& a) { a.memory = 900'000'000; }, &Spans::memory},
        {"power", [](AppUsage& a) { a.energy = 7.25; }, &Spans::power},
        {"network", [](AppUsage& a) { a.netOut = 5'000'000; }, &Spans::network},
        {"impact", [](AppUsage& a) { a.impact = 1.5; }, &Spans::impact},
        {"name", [](AppUsage& a) { a.name = "cmake"; }, &Spans::name},
        {"description", [](AppUsage& a) { a.pids = {100, 101, 102}; }, &Spans::name},
    };
    vt::test::ModelFixture state;
    Model& model = state.make();
    for (const Case& c : cases) {
        test::Window window({900, 70});
        auto* row = new AppRow(model, app(), false, 3, {}, &window.root);
        row->setGeometry(0, 0, 900, row->sizeHint().height());
        ASSERT_TRUE(window.show());
        flush();
        QWidget* line = row->hoverRow()->content();
        Watch watch(line);
        AppUsage changed = app();
        c.change(changed);
        row->setApp(changed, false, 3);
        flush();

        const Spans s = appColumns::spans(line->width(), 0, line->height());
        EXPECT_GE(watch.paints, 1) << c.what;
        EXPECT_TRUE(watch.painted.intersects((s.*c.column).toAlignedRect())) << c.what;
        for (QRectF Spans::*other : {&Spans::name, &Spans::impact, &Spans::cpu, &Spans::memory, &Spans::power,
                                     &Spans::network}) {
            if (other == c.column) continue;
            // Two points either side of a column are its ink's margin, inside the gap to the next.
            const QRect inner = (s.*other).adjusted(3, 0, -3, 0).toAlignedRect();
            EXPECT_FALSE(watch.painted.intersects(inner)) << c.what << " repainted another column";
        }

        test::Window fresh({900, 70});
        auto* freshRow = new AppRow(model, changed, false, 3, {}, &fresh.root);
        freshRow->setGeometry(row->geometry());
        ASSERT_TRUE(fresh.show());
        flush();
        EXPECT_EQ(onScreen(window.root), onScreen(fresh.root)) << c.what << ": the screen kept an old figure";
    }
    state.model.reset();
}

TEST(Repaint, ASidebarRowRepaintsItsReadingAlone) {
    struct Case {
        std::optional<QString> from, to;
        bool whole;  // the title or the sticker had to be drawn again too
    };
    const Case cases[] = {
        {"42%", "43%", false},
        {"42%", "7%", false},
        {"7%", "100%", false},
        {std::nullopt, "3", true},
        {"3", std::nullopt, true},
    };
    for (const Case& c : cases) {
        test::Window window({220, 40});
        auto* item = new SidebarItem("Memory", StickerName::memory, &window.root);
        item->setGeometry(0, 0, 220, item->sizeHint().height());
        item->setValue(c.from);
        ASSERT_TRUE(window.show());
        flush();
        Watch watch(item);
        item->setValue(c.to);
        flush();
        const SidebarItem::Layout l = SidebarItem::layout(QRectF(item->rect()), item->title(), c.to, false);
        EXPECT_EQ(watch.painted.intersects(l.sticker.toAlignedRect()), c.whole) << c.to.value_or("none").toStdString();

        test::Window fresh({220, 40});
        auto* freshItem = new SidebarItem("Memory", StickerName::memory, &fresh.root);
        freshItem->setGeometry(item->geometry());
        freshItem->setValue(c.to);
        ASSERT_TRUE(fresh.show());
        flush();
        EXPECT_EQ(onScreen(window.root), onScreen(fresh.root)) << c.to.value_or("none").toStdString();
    }
}

// The eyebrow of a page counts processes on every sample: only a caption that changed its size asks the
// page around it to lay out again.
TEST(Repaint, ACaptionThatKeepsItsSizeLeavesThePageLaidOut) {
    struct Case {
        const char* from;
        const char* to;
        bool relayout;
    };
    const Case cases[] = {
        {"48 apps · 512 processes", "48 apps · 517 processes", false},
        {"48 apps · 512 processes", "48 apps · 1,512 processes", true},
        {"48 apps · 512 processes", "9 apps · 512 processes", true},
    };
    for (const Case& c : cases) {
        test::Window window({500, 100});
        auto* box = new QVBoxLayout(&window.root);
        auto* lab = new Lab(c.from);
        box->addWidget(lab);
        box->addStretch();
        ASSERT_TRUE(window.show());
        flush();
        Watch watch(&window.root);
        lab->setText(c.to);
        flush();
        EXPECT_EQ(watch.layouts > 0, c.relayout) << c.to;
        EXPECT_EQ(lab->sizeHint(), Lab(c.to).sizeHint()) << c.to;
    }
}

TEST(Repaint, ASegmentedControlGivenItsOwnSelectionDrawsNothing) {
    test::Window window({400, 60});
    auto* picker = new Segmented({"Impact", "CPU", "Memory"}, 1, &window.root);
    picker->move(10, 10);
    ASSERT_TRUE(window.show());
    flush();
    Watch watch(picker);
    picker->setSelection(1);
    flush();
    EXPECT_EQ(watch.paints, 0);
    picker->setSelection(2);
    flush();
    EXPECT_GE(watch.paints, 1);
    EXPECT_TRUE(picker->segment(2)->isChecked());
    EXPECT_FALSE(picker->segment(1)->isChecked());
    // New labels make new segments, which must show the selection kept.
    picker->setLabels({"Impact", "CPU", "Memory", "Power"});
    EXPECT_EQ(picker->selection(), 2);
    EXPECT_TRUE(picker->segment(2)->isChecked());
}

TEST(CachedText, ShapesAgainOnlyWhenTextWidthOrStyleChange) {
    TextStyle style;
    style.font = Font::ui(13);
    TextStyle right = style;
    right.align = Qt::AlignRight | Qt::AlignVCenter;
    TextStyle bold = style;
    bold.font = Font::ui(13, Weight::semibold);
    struct Case {
        const char* what;
        QString text;
        QRectF rect;
        TextStyle style;
        int shapings;  // after the first drawing of "12%" at 66 points
    };
    const QRectF box(4, 2, 66, 20);
    const Case cases[] = {
        {"same", "12%", box, style, 1},
        {"moved", "12%", box.translated(30, 5), style, 1},
        {"text", "13%", box, style, 2},
        {"width", "12%", box.adjusted(0, 0, -20, 0), style, 2},
        {"alignment", "12%", box, right, 2},
        {"font", "12%", box, bold, 2},
        {"cut", "a name far too long for the column", box, style, 2},
    };
    for (const Case& c : cases) {
        CachedText cached;
        const QSize size(120, 40);
        renderPainted(size, 1, [&](QPainter& p) { cached.draw(p, box, "12%", style, Qt::black); });
        const QImage drawn =
            renderPainted(size, 1, [&](QPainter& p) { cached.draw(p, c.rect, c.text, c.style, Qt::black); });
        EXPECT_EQ(cached.shapings(), c.shapings) << c.what;
        const QImage direct = renderPainted(size, 1, [&](QPainter& p) { drawText(p, c.rect, c.text, c.style, Qt::black); });
        EXPECT_EQ(drawn, direct) << c.what;
    }
}

}  // namespace
}  // namespace vt::ui

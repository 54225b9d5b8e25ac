#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "UiProbe.h"
#include "UiFixtures.h"
#include "ui/kit/Labels.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Render.h"
#include "ui/kit/core/Stack.h"

namespace vt::ui {
namespace {

using test::at;
using test::changed;
using test::near;
using test::sentinel;

TEST(Lab, MarkAndCaptionSpacing) {
    // With a sticker the mark is 17 points and the caption starts 8 points after it; without, 6 and 7.
    const Lab::Layout with = Lab::layout("Memory", true);
    const Lab::Layout without = Lab::layout("Memory", false);
    EXPECT_DOUBLE_EQ(with.mark.width(), 17);
    EXPECT_DOUBLE_EQ(without.mark.width(), 6);
    EXPECT_DOUBLE_EQ(with.caption.left() - with.mark.right(), 8);
    EXPECT_DOUBLE_EQ(without.caption.left() - without.mark.right(), 7);
    EXPECT_DOUBLE_EQ(with.caption.width(), without.caption.width());
    // Both centred on one line: the mark's middle is the caption's middle.
    EXPECT_DOUBLE_EQ(with.mark.center().y(), with.caption.center().y());
    EXPECT_DOUBLE_EQ(without.mark.center().y(), without.caption.center().y());
    // The caption is shown upper-cased.
    EXPECT_DOUBLE_EQ(Lab::layout("memory", false).caption.width(), without.caption.width());
}

TEST(Lab, ColourFollowsTheThemeUnlessGiven) {
    QWidget page;
    auto* plain = new Lab("Load", std::nullopt, std::nullopt, &page);
    auto* coloured = new Lab("Load", Theme::coral(), std::nullopt, &page);
    auto* stickered = new Lab("Load", std::nullopt, StickerName::apps, &page);
    const double squareY = plain->sizeHint().height() / 2.0;
    for (const Theme& t : {Theme::night, Theme::paper}) {
        setTheme(&page, t);
        EXPECT_TRUE(near(at(renderWidget(plain, 2, sentinel), 3, squareY), t.ink3())) << t.dark;
        EXPECT_TRUE(near(at(renderWidget(coloured, 2, sentinel), 3, squareY), Theme::coral())) << t.dark;
    }
    // A sticker keeps its own colours: the top left tile of `apps` is peach.
    const QImage img = renderWidget(stickered, 2, sentinel);
    const double top = (stickered->height() - 17) / 2.0;
    EXPECT_TRUE(near(at(img, 17 * 14.5 / 48, top + 17 * 14.5 / 48), Theme::peach(), 6));
}

TEST(Lab, AskedForShorterFormsShowsTheLongestThatFits) {
    const QStringList forms{"Spend limit · monthly", "Spend · monthly"};
    QWidget host;
    auto* box = new QVBoxLayout(&host);
    box->setContentsMargins(0, 0, 0, 0);
    auto* lab = new Lab(QString());
    box->addWidget(lab, 0, Qt::AlignLeft);  // as wide as it asks for, or as the room when that is less
    lab->setForms(forms);
    const int whole = lab->sizeHint().width();
    const int shortWidth = int(std::ceil(Lab::layout(forms[1], false).size.width()));
    const struct {
        int width;
        QString shown;
    } cases[] = {
        {whole + 20, forms[0]},
        {whole - 1, forms[1]},
        {shortWidth, forms[1]},
        {shortWidth - 10, forms[1]},  // the shortest is cut
        {whole, forms[0]},            // and a caption given its room again shows the whole
    };
    for (const auto& c : cases) {
        host.resize(c.width, 40);
        renderWidget(&host, 1);
        EXPECT_EQ(lab->text(), c.shown) << c.width;
        EXPECT_EQ(lab->sizeHint().width(), whole) << c.width;
    }
    // One form is the caption as given, at every width.
    lab->setText("Spend limit");
    EXPECT_EQ(lab->text(), "Spend limit");
}

TEST(Tag, LookByFillAndOutline) {
    // Default: mint ground, onPastel text, edge border. Outlined: no ground even with a fill given.
    QWidget page;
    setTheme(&page, Theme::paper);
    auto* filled = new Tag("live", std::nullopt, false, &page);
    auto* outlined = new Tag("idle", Theme::coral(), true, &page);
    const QImage a = renderWidget(filled, 2, sentinel);
    const QImage b = renderWidget(outlined, 2, sentinel);
    EXPECT_TRUE(near(at(a, 2, filled->height() / 2.0), Theme::mint()));
    EXPECT_TRUE(near(at(a, 0.25, filled->height() / 2.0), Theme::paper.edge()));
    EXPECT_TRUE(near(at(b, 2, outlined->height() / 2.0), sentinel));
    EXPECT_FALSE(near(at(b, 0.25, outlined->height() / 2.0), sentinel));

    EXPECT_EQ(Tag::look(Theme::sky(), false, Theme::night).ground, Theme::sky());
    EXPECT_EQ(Tag::look(Theme::sky(), true, Theme::night).text, Theme::night.ink());
}

TEST(Tag, KeepsItsWidthInANarrowStack) {
    auto* tag = new Tag("connection lost");
    auto* other = new Lab("status of the session");
    std::unique_ptr<Stack> row(hstack(8, Qt::AlignVCenter, {other, tag}));
    row->resize(120, 40);
    renderWidget(row.get(), 1);
    EXPECT_EQ(tag->size(), Tag::sizeFor("connection lost"));
    EXPECT_EQ(tag->height(), tag->sizeHint().height());
    // Text plus 7 points either side and 3 above and below.
    const QSizeF text = idealTextSize("connection lost", Tag::style());
    EXPECT_EQ(Tag::sizeFor("connection lost"), QSize(int(std::ceil(text.width())) + 14, int(std::ceil(text.height())) + 6));
}

TEST(Num, DigitsKeepTheirWidth) {
    Num a("12.34"), b("98.07"), c("11.11");
    EXPECT_EQ(a.sizeHint(), b.sizeHint());
    EXPECT_EQ(a.sizeHint(), c.sizeHint());
    EXPECT_EQ(a.text(), "12.34");
    Num big("7", 30, Weight::medium);
    EXPECT_GT(big.sizeHint().height(), a.sizeHint().height());
}

TEST(Hairline, OnePointOfLineAsWideAsOffered) {
    // Placed in a leading-aligned column, the rule still spans it: it is as wide as it is offered.
    auto* rule = new Hairline;
    std::unique_ptr<Stack> col(vstack(0, Qt::AlignLeft));
    col->add(new Lab("above"))->place(rule);
    col->resize(200, col->sizeHint().height());
    const QImage img = renderWidget(col.get(), 2, sentinel);
    EXPECT_EQ(rule->size(), QSize(200, 1));
    EXPECT_TRUE(near(at(img, 100, rule->y() + 0.5), Theme::night.line()));
}

// A row of two separated children, the gap between them belonging to no child.
struct RowFixture {
    RowFixture() {
        auto* content = hstack(0, Qt::AlignVCenter);
        left = new Lab("Safari");
        right = new Lab("12 %");
        content->add(left)->spacer(80)->add(right)->padding(10, 9, 10, 9);
        row = new HoverRow(content, false, &window.root);
        row->setGeometry(0, 0, 300, 40);
    }
    test::Window window{{300, 80}};
    HoverRow* row;
    Lab* left;
    Lab* right;
};

TEST(HoverRow, GapsAndChildrenCountAsHovered) {
    RowFixture f;
    ASSERT_TRUE(f.window.show());
    QSignalSpy hovered(f.row, &HoverRow::hoveredChanged);
    EXPECT_FALSE(f.row->isHovered());
    const QPoint gap(f.left->geometry().right() + 30, 20);
    ASSERT_EQ(f.row->childAt(gap), f.row->content());  // no leaf child there
    QTest::mouseMove(&f.window.root, gap);
    EXPECT_TRUE(f.row->isHovered());
    QTest::mouseMove(&f.window.root, f.window.map(f.left, f.left->rect().center()));
    EXPECT_TRUE(f.row->isHovered());
    QTest::mouseMove(&f.window.root, QPoint(150, 70));  // below the row
    EXPECT_FALSE(f.row->isHovered());
    ASSERT_EQ(hovered.count(), 2);
    EXPECT_EQ(hovered[0][0].toBool(), true);
    EXPECT_EQ(hovered[1][0].toBool(), false);

    // A tap on the gap is the row's.
    QSignalSpy clicked(f.row, &HoverRow::clicked);
    f.window.click(gap);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(HoverRow, GroundBySelectionThenHover) {
    RowFixture f;
    ASSERT_TRUE(f.window.show());
    setTheme(&f.window.root, Theme::paper);
    const QPoint gap(f.left->geometry().right() + 30, 20);
    EXPECT_TRUE(near(at(renderWidget(f.row, 2, sentinel), gap.x(), gap.y()), sentinel));
    QTest::mouseMove(&f.window.root, gap);
    EXPECT_TRUE(near(at(renderWidget(f.row, 2, sentinel), gap.x(), gap.y()), Theme::paper.hover()));
    f.row->setSelected(true);
    EXPECT_TRUE(near(at(renderWidget(f.row, 2, sentinel), gap.x(), gap.y()), Theme::paper.well()));
    QTest::mouseMove(&f.window.root, QPoint(150, 70));
    EXPECT_TRUE(near(at(renderWidget(f.row, 2, sentinel), gap.x(), gap.y()), Theme::paper.well()));
}

}  // namespace
}  // namespace vt::ui

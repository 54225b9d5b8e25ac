#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "EventWatch.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/ShapedText.h"
#include "ui/kit/core/Text.h"
#include "ui/kit/core/TextPainter.h"
#include "support/TestSupport.h"

namespace vt::ui {
namespace {

const QChar ellipsis(0x2026);

TextStyle style(int lineLimit = 1, double minimumScale = 1) {
    TextStyle s;
    s.font = Font::ui(13);
    s.lineLimit = lineLimit;
    s.minimumScale = minimumScale;
    return s;
}

TEST(TextLayout, OneLineFitsOrIsElided) {
    const QString text = "Memory pressure is elevated";
    const double natural = idealTextSize(text, style()).width();
    const TextLayoutResult roomy = layoutText(text, style(), natural + 10);
    ASSERT_EQ(roomy.lines.size(), 1u);
    EXPECT_EQ(roomy.lines[0].text, text);
    EXPECT_FALSE(roomy.elided);

    const TextLayoutResult tight = layoutText(text, style(), natural / 2);
    ASSERT_EQ(tight.lines.size(), 1u);
    EXPECT_TRUE(tight.elided);
    EXPECT_TRUE(tight.lines[0].text.endsWith(ellipsis));
    EXPECT_LE(tight.lines[0].rect.width(), natural / 2 + 0.01);
    EXPECT_EQ(tight.scale, 1);
}

TEST(TextLayout, APathCutAtItsHeadKeepsItsEnd) {
    const QString path = "~/code/clients/acme/very-long-project-name/backend";
    TextStyle s = style();
    s.cutHead = true;
    const double natural = idealTextSize(path, s).width();
    EXPECT_EQ(layoutText(path, s, natural + 1).lines[0].text, path);

    const TextLayoutResult cut = layoutText(path, s, natural / 2);
    ASSERT_EQ(cut.lines.size(), 1u);
    EXPECT_TRUE(cut.elided);
    const QString shown = cut.lines[0].text;
    EXPECT_TRUE(shown.startsWith(ellipsis)) << shown.toStdString();
    EXPECT_FALSE(shown.endsWith(ellipsis)) << shown.toStdString();
    EXPECT_TRUE(path.endsWith(shown.mid(1))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/backend"));
    EXPECT_LE(cut.lines[0].rect.width(), natural / 2 + 0.01);
}

TEST(TextLayout, ShrinksBeforeEliding) {
    const QString text = "Coding agents";
    TextStyle s = style(1, 0.7);
    s.font = Font::display(30);
    const double natural = idealTextSize(text, s).width();

    // A little too narrow: shrinks, stays whole.
    const TextLayoutResult shrunk = layoutText(text, s, natural * 0.85);
    EXPECT_LT(shrunk.scale, 1);
    EXPECT_GE(shrunk.scale, 0.7);
    EXPECT_FALSE(shrunk.elided);
    EXPECT_EQ(shrunk.lines[0].text, text);
    EXPECT_LE(shrunk.lines[0].rect.width(), natural * 0.85 + 0.01);

    // Far too narrow: shrinks to the minimum and then cuts.
    const TextLayoutResult cut = layoutText(text, s, natural * 0.4);
    EXPECT_DOUBLE_EQ(cut.scale, 0.7);
    EXPECT_TRUE(cut.elided);
    EXPECT_TRUE(cut.lines[0].text.endsWith(ellipsis));
}

TEST(TextLayout, WrapsUpToTheLineLimit) {
    const QString text = "one two three four five six seven eight nine ten eleven twelve";
    const double width = idealTextSize("one two three", style()).width() + 2;

    const TextLayoutResult all = layoutText(text, style(0), width);
    EXPECT_GE(all.lines.size(), 4u);
    EXPECT_FALSE(all.elided);
    for (const TextLine& l : all.lines) EXPECT_LE(l.rect.width(), width + 0.01);

    const TextLayoutResult two = layoutText(text, style(2), width);
    ASSERT_EQ(two.lines.size(), 2u);
    EXPECT_TRUE(two.elided);
    EXPECT_TRUE(two.lines[1].text.endsWith(ellipsis));
    EXPECT_FALSE(two.lines[0].text.endsWith(ellipsis));
    EXPECT_LT(two.size.height(), all.size.height());
    EXPECT_DOUBLE_EQ(two.lines[1].rect.top(), two.lines[0].rect.bottom());
}

// A wrapping text laid out at its own ideal width keeps the lines it was measured on, also when its
// last glyph's ink overhangs its advance ("l" in Geist does by a point).
TEST(TextLayout, AWrappingTextKeepsItsLinesAtItsIdealWidth) {
    for (const QString text : {"Memory pressure turns critical", "An app keeps a CPU core busy\nfor 5 minutes", "l"}) {
        SCOPED_TRACE(text.toStdString());
        for (double size : {11.5, 12.5, 13.0}) {
            TextStyle s = style(0);
            s.font = Font::ui(size);
            const QSize ideal = ceilSize(idealTextSize(text, s));
            EXPECT_EQ(layoutText(text, s, ideal.width()).lines.size(), size_t(text.count('\n') + 1)) << size;
            EXPECT_DOUBLE_EQ(textHeightForWidth(text, s, ideal.width()), idealTextSize(text, s).height());
        }
    }
}

// Around the width where a text stops fitting, its lines are the ones a wrapping layout breaks it into,
// also where the last glyph's tail overhangs its advance (the "y" of "vantory"), which the layout counts
// against the width and a plain measurement of the text does not.
TEST(TextLayout, WrapsWhereAWrappingLayoutBreaks) {
    auto reference = [](const QString& text, const QFont& font, double width) {
        QStringList lines;
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << text.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        return lines;
    };
    for (const QString text : {"vantory", "Visual Studio Code", "sleepy fox"}) {
        for (double size : {11.5, 13.0, 16.0}) {
            TextStyle s = style(0);
            s.font = Font::ui(size, Weight::semibold);
            const double natural = QFontMetricsF(s.font).horizontalAdvance(text);
            for (double width = natural - 2; width <= natural + 2; width += 0.25) {
                QStringList lines;
                for (const TextLine& l : layoutText(text, s, width).lines) lines << l.text;
                EXPECT_EQ(lines, reference(text, s.font, width)) << text.toStdString() << " " << size << " at " << width;
            }
        }
    }
}

// A text with a line limit may be cut, and is cut with an ellipsis rather than in the middle of a word: its
// lines break between words, Hebrew as Latin, and a word too long for its line is shortened on a line of
// its own. Chinese, written without spaces, breaks between its characters. A text without a limit shows
// every character, so a word too long for its line still breaks where the line ends.
TEST(TextLayout, ALimitedTextBreaksBetweenWordsOrIsCut) {
    auto words = [](const QString& text) { return text.split(' ', Qt::SkipEmptyParts); };
    const QString hebrew = QString::fromUtf8("מנהל הקבצים והתיקיות של מערכת ההפעלה");
    const QString longHebrew = QString::fromUtf8("מנהלהקבציםוהתיקיותשלמערכתההפעלה");
    const QString longLatin = "org.freedesktop.FileManagerThumbnailerPreviewService1";
    for (const QString& text : {hebrew, longHebrew, longLatin, QString("Open ") + longHebrew, QString("Visual Studio Code Insiders")}) {
        SCOPED_TRACE(text.toStdString());
        TextStyle s = style(2, 0.7);
        s.font = Font::ui(13, Weight::semibold);
        for (double width : {60.0, 90.0, 140.0}) {
            const TextLayoutResult r = layoutText(text, s, width);
            ASSERT_FALSE(r.lines.empty());
            ASSERT_LE(r.lines.size(), 2u);
            for (size_t i = 0; i < r.lines.size(); ++i) {
                QString shown = r.lines[i].text.trimmed();
                EXPECT_LE(r.lines[i].rect.width(), width + 0.01) << i;
                // Each line is whole words of the text, but for a last word cut short by the ellipsis.
                const bool cut = shown.endsWith(ellipsis);
                if (cut) shown.chop(1);
                QStringList shownWords = words(shown);
                ASSERT_FALSE(shownWords.isEmpty() && !cut) << i;
                const QStringList all = words(text);
                for (qsizetype w = 0; w < shownWords.size(); ++w) {
                    const bool last = w + 1 == shownWords.size();
                    const bool whole = all.contains(shownWords[w]);
                    const bool shortened = cut && last && std::any_of(all.begin(), all.end(), [&](const QString& a) {
                        return a.startsWith(shownWords[w]);
                    });
                    EXPECT_TRUE(whole || shortened) << i << ": " << shownWords[w].toStdString();
                }
                if (i + 1 < r.lines.size()) {
                    EXPECT_FALSE(cut) << i;
                }
            }
        }
    }
    // Chinese breaks between its characters, and with room enough keeps every one.
    const QString chinese = QString::fromUtf8("编译依赖关系图生成器服务");
    TextStyle s = style(2);
    const double fourCharacters = idealTextSize(chinese.left(4), s).width() + 1;
    const TextLayoutResult cjk = layoutText(chinese, s, fourCharacters);
    ASSERT_EQ(cjk.lines.size(), 2u);
    EXPECT_TRUE(chinese.startsWith(cjk.lines[0].text));
    EXPECT_GE(cjk.lines[0].text.size(), 2);
    EXPECT_TRUE(cjk.lines[1].text.endsWith(ellipsis));
    QString whole;
    for (const TextLine& l : layoutText(chinese, style(0), fourCharacters).lines) whole += l.text;
    EXPECT_EQ(whole, chinese);
    // Without a limit nothing is lost: the long word breaks where its lines end.
    const TextLayoutResult all = layoutText(longLatin, style(0), 90);
    EXPECT_GT(all.lines.size(), 1u);
    QString joined;
    for (const TextLine& l : all.lines) joined += l.text;
    EXPECT_EQ(joined, longLatin);
    EXPECT_FALSE(all.elided);
}

TEST(TextLayout, LineFeedsAtTheLineLimit) {
    // Cut after the second paragraph: its line ends with the ellipsis and the third paragraph's words
    // are not run onto it.
    const TextLayoutResult cut = layoutText("Disk\nNetwork\nBattery", style(2), 400);
    ASSERT_EQ(cut.lines.size(), 2u);
    EXPECT_EQ(cut.lines[0].text, "Disk");
    EXPECT_EQ(cut.lines[1].text, QString("Network") + ellipsis);
    EXPECT_TRUE(cut.elided);

    // On a single line the line feeds become spaces, and a text that then fits is neither shrunk nor cut.
    const TextLayoutResult one = layoutText("Disk\nNetwork", style(1, 0.5), 400);
    ASSERT_EQ(one.lines.size(), 1u);
    EXPECT_EQ(one.lines[0].text, "Disk Network");
    EXPECT_EQ(one.scale, 1);
    EXPECT_FALSE(one.elided);
}

TEST(TextLayout, TrackingUpperCaseAndAlignment) {
    TextStyle plain = style();
    plain.font = Font::mono(10);
    TextStyle tracked = plain;
    tracked.tracking = 1.5;
    tracked.upper = true;
    const QString text = "span";  // 4 characters
    const double w0 = idealTextSize("SPAN", plain).width();
    const double w1 = idealTextSize(text, tracked).width();
    EXPECT_NEAR(w1 - w0, 4 * 1.5, 1.0);
    EXPECT_EQ(layoutText(text, tracked, 0).lines[0].text, "SPAN");
    EXPECT_EQ(layoutText("straße", tracked, 0).lines[0].text, "STRASSE");

    TextStyle right = plain;
    right.align = Qt::AlignRight | Qt::AlignVCenter;
    const TextLayoutResult r = layoutText("42", right, 200);
    EXPECT_NEAR(r.lines[0].rect.right(), 200, 0.01);
    TextStyle centre = plain;
    centre.align = Qt::AlignCenter;
    const TextLayoutResult c = layoutText("42", centre, 200);
    EXPECT_NEAR(c.lines[0].rect.center().x(), 100, 0.01);
}

TEST(TextLayout, ShapedOnceDrawsTheSamePixels) {
    struct Case {
        QString text;
        TextStyle style;
        double width;
    };
    TextStyle name;
    name.font = Font::ui(13, Weight::semibold);
    name.lineLimit = 2;
    name.minimumScale = 0.7;
    name.align = Qt::AlignHCenter | Qt::AlignTop;
    TextStyle figures = wrappingStyle(Font::mono(10.5));
    figures.align = Qt::AlignHCenter | Qt::AlignTop;
    const Case cases[] = {
        {QStringLiteral("Visual Studio Code"), name, 70},
        {QStringLiteral("a-name-with-no-room-to-break-at-all"), name, 64.5},
        {QString::fromUtf8("12% \u00B7 1.20 GB"), figures, 90.25},
        {QString::fromUtf8("Ωmega \u4E2D\u6587 ✓"), name, 120},
    };
    for (const Case& c : cases) {
        const QRectF box(3.5, 2.25, c.width, 60);
        auto draw = [&](bool shaped) {
            QImage image(140, 70, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            if (shaped) drawShaped(p, box, shapeText(layoutText(c.text, c.style, c.width)), c.style.align, Qt::black);
            else drawText(p, box, c.text, c.style, Qt::black);
            return image;
        };
        EXPECT_EQ(draw(true), draw(false)) << c.text.toStdString();
    }
}

TEST(TextWidget, HeightForWidthAndInheritedColour) {
    Text wrapped("one two three four five six seven eight nine ten", style(0));
    EXPECT_TRUE(wrapped.hasHeightForWidth());
    EXPECT_GT(wrapped.heightForWidth(60), wrapped.heightForWidth(600));
    Text single("one two three", style());
    EXPECT_FALSE(single.hasHeightForWidth());
    EXPECT_EQ(single.sizeHint().height(), int(std::ceil(QFontMetricsF(Font::ui(13)).height())));

    QWidget root;
    single.setParent(&root);
    EXPECT_EQ(single.effectiveColor(), Theme::night.ink());
    setTheme(&root, Theme::paper);
    EXPECT_EQ(single.effectiveColor(), Theme::paper.ink());
    setForeground(&root, Theme::onPastel());
    EXPECT_EQ(single.effectiveColor(), Theme::onPastel());
    single.setParent(nullptr);
}

// A new text asks the window to lay itself out again only when the text's size, as far as its layout
// reads it, changed: a figure changing in place must not relayout the window at every sample.
TEST(TextWidget, NewTextRelayoutsOnlyWhenItsSizeCounts) {
    TextStyle mono;
    mono.font = Font::mono(13);
    const TextStyle wrapping = style(0);
    const QString longText = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen";
    const struct {
        const char* what;
        TextStyle style;
        std::optional<QSizePolicy> policy;
        QString before, after;
        bool relayout;
    } cases[] = {
        {"same width in fixed-width digits", mono, {}, "12%", "47%", false},
        {"wider", mono, {}, "12%", "100%", true},
        {"wider, width ignored", mono, QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed), "12%", "1 234 567%", false},
        {"taller, width ignored", style(2), QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed), "12%", "12%\n34%", true},
        {"wrapping, more lines", wrapping, {}, "one two", longText, true},
        {"wrapping, fewer lines", wrapping, {}, longText, "one two", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* text = new Text(c.before, c.style);
        if (c.policy) text->setSizePolicy(*c.policy);
        column->addWidget(text);
        column->addStretch(1);
        window.resize(120, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, vt::test::patienceMs));
        QCoreApplication::processEvents();
        const int heightBefore = text->height();
        test::EventWatch watch(&window);
        text->setText(c.after);
        QCoreApplication::processEvents();
        EXPECT_EQ(watch.layouts > 0, c.relayout);
        if (c.style.lineLimit != 1 && c.relayout) {
            EXPECT_NE(text->height(), heightBefore);
        }
    }
}

}  // namespace
}  // namespace vt::ui

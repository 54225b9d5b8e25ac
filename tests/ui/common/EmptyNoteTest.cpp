#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <memory>

#include "UiFixtures.h"
#include "UiProbe.h"
#include "ui/kit/Theme.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Render.h"
#include "ui/kit/core/Text.h"
#include "ui/pages/common/EmptyNote.h"

namespace vt::ui {
namespace {

using test::at;
using test::near;
using test::sentinel;


TEST(EmptyNote, OneLineIsFiftySixHighAndTakesTheWidth) {
    // The 28-point sticker sets the row's height, with 14 points above and below.
    for (const QString& text : {QStringLiteral("No fans on this computer."), QString()}) {
        test::InColumn<EmptyNote> c(new EmptyNote(text, StickerName::fan), 420, 400);
        EXPECT_EQ(c.widget->height(), 56) << text.toStdString();
        EXPECT_EQ(c.widget->width(), 420);
    }
    // Without a sticker of the caller's the note shows the search sticker.
    EXPECT_EQ(EmptyNote(QStringLiteral("Nothing")).sticker(), StickerName::search);
}

TEST(EmptyNote, LongSentenceWrapsAndGrowsWithTheStickerCentred) {
    const QString sentence = QStringLiteral(
        "Codex is not set up on this computer yet. Its sessions, plan limits and today's tokens appear here once "
        "it has run in a terminal at least once, with nothing to connect.");
    test::InColumn<EmptyNote> c(new EmptyNote(sentence, StickerName::dev), 300, 400);
    const Text* text = c.widget->sentence();
    // Never cut: the sentence has every line it needs and the note grows to hold them plus its padding.
    EXPECT_GT(text->height(), 3 * 15);
    EXPECT_EQ(text->height(), text->heightForWidth(text->width()));
    EXPECT_EQ(c.widget->height(), text->height() + 2 * EmptyNote::padding);
    EXPECT_EQ(text->x(), EmptyNote::padding + EmptyNote::stickerSize + EmptyNote::spacing);
    EXPECT_EQ(text->geometry().right(), 300 - EmptyNote::padding - 1);
    // The sticker stands level with the middle of the whole block of text.
    const QWidget* sticker = c.widget->findChild<Sticker*>();
    ASSERT_NE(sticker, nullptr);
    EXPECT_NEAR(sticker->geometry().center().y(), text->geometry().center().y(), 1);
}

TEST(EmptyNote, FrameAndTextTakeThePalettesColours) {
    test::InColumn<EmptyNote> c(new EmptyNote(QStringLiteral("No sessions today."), StickerName::agent), 400, 400);
    for (const Theme& t : {Theme::night, Theme::paper}) {
        SCOPED_TRACE(t.dark);
        setTheme(&c.host, t);
        EXPECT_EQ(c.widget->sentence()->effectiveColor(), t.ink2());
        const QImage img = renderWidget(c.widget, 2, sentinel);
        const QColor dash = test::blend(sentinel, t.line2(), t.line2().alphaF());
        // The dashes: 4 points drawn, 3 blank, from the top left corner along the top edge.
        EXPECT_TRUE(near(at(img, 2, 0.25), dash));
        EXPECT_TRUE(near(at(img, 5.5, 0.25), sentinel));
        // No ground of its own: inside the frame the sentinel shows through.
        EXPECT_TRUE(near(at(img, 8, 28), sentinel));
    }
}

}  // namespace
}  // namespace vt::ui

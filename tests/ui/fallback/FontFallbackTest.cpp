#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

#include "support/TestSupport.h"
#include "ui/kit/Fonts.h"

namespace vt::ui {
namespace {

TEST(FontFallback, SystemFontsStandInAtTheRequestedSizeAndWeight) {
    // Faces once added stay for the life of the process; this needs a process that never added them.
    if (QFontDatabase::families().contains("Geist")) GTEST_SKIP() << "Geist was registered earlier in this process";
    test::TempDir empty;
    Typeface::registerFonts(QString::fromStdString(empty.path()));
    Typeface::registerFonts(QString::fromStdString(empty.path() + "/missing"));
    ASSERT_FALSE(Typeface::available());

    const QFontInfo text(Font::ui(13, Weight::semibold));
    EXPECT_NE(text.family(), "Geist");
    EXPECT_EQ(text.pixelSize(), 13);
    EXPECT_GE(text.weight(), int(QFont::Medium));

    const QFontInfo title(Font::display(30));
    EXPECT_NE(title.family(), "Geist");
    EXPECT_EQ(title.pixelSize(), 30);

    for (const QFont& f : {Font::mono(11), Font::menuMono(12)}) {
        const QFontInfo mono(f);
        EXPECT_FALSE(mono.family().startsWith("Geist")) << mono.family().toStdString();
        EXPECT_TRUE(mono.fixedPitch()) << mono.family().toStdString();
    }
    EXPECT_EQ(QFontInfo(Font::mono(11)).pixelSize(), 11);
    EXPECT_EQ(QFontInfo(Font::menuMono(12)).pixelSize(), 12);
}

// Nothing registered yet in this process: the flag must not be decided (and kept) before registration.
TEST(FontFallback, AvailabilityIsDecidedByRegistration) {
    EXPECT_FALSE(Typeface::available());
    test::TempDir empty;
    Typeface::registerFonts(QString::fromStdString(empty.path()));
    EXPECT_FALSE(Typeface::available());
    // Registering the real faces later still turns it on: nothing was cached before.
    Typeface::registerFonts();
    EXPECT_TRUE(Typeface::available());
    EXPECT_EQ(QFontInfo(Font::ui(13)).family(), "Geist");
}

}  // namespace
}  // namespace vt::ui

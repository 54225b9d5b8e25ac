#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include "support/TestFonts.h"
#include "support/TestSupport.h"
#include "ui/kit/Fonts.h"

namespace vt::ui {
namespace {

// How much a text in `font` covers: the sum of its pixels' coverage.
double ink(const QFont& font, const QString& text) {
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPointF(4, 28), text);
    p.end();
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y)) / 255.0;
    return sum;
}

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

    // The monospaced stand-in, whichever the system has (DejaVu Sans Mono on a bare set, Noto Sans Mono on
    // a desktop, which Qt does not call fixed-pitch): a monospaced design, every digit one width so that
    // figures that change do not shift, the asked size, and a heavier weight drawn heavier.
    struct Case {
        const char* what;
        QFont regular, semibold;
        int pixels;
    };
    const Case cases[] = {
        {"mono", Font::mono(11), Font::mono(11, Weight::semibold), 11},
        {"menuMono", Font::menuMono(12, Weight::regular), Font::menuMono(12, Weight::semibold), 12},
    };
    for (const Case& c : cases) {
        const QFontInfo info(c.regular);
        SCOPED_TRACE(std::string(c.what) + " in " + info.family().toStdString());
        EXPECT_FALSE(info.family().startsWith("Geist"));
        for (const QFont& f : {c.regular, c.semibold}) {
            EXPECT_EQ(QFontInfo(f).pixelSize(), c.pixels);
            const QFontMetricsF fm(f);
            EXPECT_EQ(fm.horizontalAdvance(QLatin1Char('i')), fm.horizontalAdvance(QLatin1Char('M')));
            for (QChar digit : QStringLiteral("123456789"))
                EXPECT_EQ(fm.horizontalAdvance(digit), fm.horizontalAdvance(QLatin1Char('0'))) << digit.toLatin1();
        }
        EXPECT_GT(ink(c.semibold, "0123456789"), ink(c.regular, "0123456789") * 1.1);
    }
}

// The run sees the fonts of the set it names and no others, whatever the machine has installed.
TEST(FontFallback, TheRunSeesOnlyItsFontSet) {
    const test::FontSet set = test::fontSetFromEnvironment();
    // The families of the set's packages, by the first word of their names.
    const QStringList bare{"DejaVu"};
    const QStringList desktop{"DejaVu", "Noto",    "Droid", "Liberation", "Nimbus", "URW",
                              "C059",   "D050000L", "P052", "Standard",   "Z003"};
    const QStringList& words = set == test::FontSet::bare ? bare : desktop;
    // Qt lists the generic names too; they stand for fonts of the set.
    const QStringList generic{"Monospace", "Sans Serif", "Serif"};
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    for (const QString& family : families)
        EXPECT_TRUE(generic.contains(family) || words.contains(family.section(QLatin1Char(' '), 0, 0)))
            << family.toStdString();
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

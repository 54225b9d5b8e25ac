#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QIcon>
#include <QPainter>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include "UiProbe.h"
#include "base/Files.h"
#include "support/TestSupport.h"
#include "ui/kit/AppIcon.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Render.h"

namespace vt::ui {
namespace {

using test::at;
using test::near;
using test::sentinel;

TEST(AppIcon, TileColourFromTheName) {
    const std::pair<QString, QColor> cases[] = {
        {"abc", Theme::pink()},   // h runs 97, 3105, 30818; 30818 mod 7 = 4
        {"", Theme::peach()},     // h = 0
        {"a", Theme::aqua()},
        {"A", Theme::sky()},      // case changes the hash
        {"Abc", Theme::mint()},
        {QString::fromUtf8("\U0001D11E"), Theme::butter()},  // one scalar outside the BMP, not two UTF-16 units
        {QString::fromUtf8("e\u0301"), Theme::lavender()},   // no normalisation: the scalars as stored
    };
    for (const auto& [name, colour] : cases) EXPECT_EQ(AppIcon::colorFor(name), colour) << name.toStdString();
}

TEST(AppIcon, Letters) {
    const std::pair<const char*, const char*> cases[] = {
        {"Notes", "N"},
        {"3D viewer", "3"},
        {"(beta) tool", "B"},
        {"\u00DFtra\u00DFe", "SS"},        // ß upper-cases to two letters
        {"--- ", "\u2022"},
        {"", "\u2022"},
        {"\u00BD cup", "\u00BD"},          // a number that is not a digit
        {"  \U00010428x", "\U00010400"},   // a letter outside the BMP, upper-cased
        {"e\u0301clair", "E\u0301"},       // the accent stays with its letter
        {"\u2603 snow", "S"},              // a symbol is neither letter nor number
    };
    for (const auto& [name, letter] : cases)
        EXPECT_EQ(AppIcon::letter(QString::fromUtf8(name)), QString::fromUtf8(letter)) << name;
}

TEST(AppIcon, KindAndTileGeometry) {
    EXPECT_EQ(AppIcon::kind(true, true), AppIcon::Kind::image);  // a found icon wins over the system gear
    EXPECT_EQ(AppIcon::kind(true, false), AppIcon::Kind::image);
    EXPECT_EQ(AppIcon::kind(false, true), AppIcon::Kind::gear);
    EXPECT_EQ(AppIcon::kind(false, false), AppIcon::Kind::letter);
    const QRectF ground = AppIcon::ground(QRectF(0, 0, 24, 24));
    EXPECT_NEAR(ground.width(), 20.16, 1e-9);
    EXPECT_NEAR(ground.left(), 1.92, 1e-9);
    EXPECT_NEAR(ground.top(), 1.92, 1e-9);
    EXPECT_EQ(AppIcon("x").sizeHint(), QSize(24, 24));
    EXPECT_EQ(AppIcon("x", std::nullopt, 30).sizeHint(), QSize(30, 30));
    // The gear is as wide as asked and has a hole in the middle.
    const QPainterPath gear = AppIcon::gear(QPointF(12, 12), 12);
    EXPECT_NEAR(gear.boundingRect().width(), 12, 0.5);
    EXPECT_FALSE(gear.contains(QPointF(12, 12)));
    EXPECT_TRUE(gear.contains(QPointF(12, 12 - 4)));
}

// An icon cache over the fixture data folder, with its icon theme made the current one for the test.
class IconResolution : public ::testing::Test {
protected:
    void SetUp() override {
        paths_ = QIcon::themeSearchPaths();
        theme_ = QIcon::themeName();
        QIcon::setThemeSearchPaths({QString::fromStdString(share + "/icons")});
        QIcon::setThemeName("hicolor");
    }
    void TearDown() override {
        QIcon::setThemeSearchPaths(paths_);
        QIcon::setThemeName(theme_);
    }
    // A desktop entry in the temporary applications folder.
    std::string entry(const std::string& name, const std::string& icon) {
        return dir.write("applications/" + name + ".desktop",
                         "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/opt/x/x\n" +
                             (icon.empty() ? "" : "Icon=" + icon + "\n"));
    }
    IconCache::Options options(size_t cap = 1 << 20) const {
        IconCache::Options o;
        o.dataDirs = {dir.path(), share};
        o.maxFileBytes = cap;
        return o;
    }
    static QColor middle(const QImage& img) { return img.pixelColor(img.width() / 2, img.height() / 2); }
    // The icon for `path` once the decoding it may need is done.
    static const QImage& settled(IconCache& cache, const std::string& path) {
        cache.icon(path);
        (void)QTest::qWaitFor([&] { return cache.decoding() == 0; }, vt::test::patienceMs);
        return cache.icon(path);
    }

    const std::string share = vt::test::fixture("icons/share");
    const std::string app = vt::test::fixture("icons/images/app.png");
    const std::string vector = vt::test::fixture("icons/images/vector.svg");
    vt::test::TempDir dir;
    QStringList paths_;
    QString theme_;
};

TEST_F(IconResolution, EachKindOfIconEntry) {
    const std::string fifo = dir / "fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string entryFifo = dir / "applications/pipe.desktop";
    ASSERT_EQ(::mkdir((dir / "applications").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(entryFifo.c_str(), 0600), 0);
    const std::string program = dir.write("bin/tool", "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    const std::string plain = dir.write("bin/readme", "text\n");

    struct Case {
        std::string path;
        std::optional<QColor> middle;  // none: nothing resolves; an invalid colour: any image
        const char* what;
    };
    const QColor blue = hex(0x3F7FE6), themed = hex(0x23A08A), pixmap = hex(0xE07A45);
    const Case cases[] = {
        {entry("absolute", app), blue, "an absolute Icon= file"},
        {entry("vector", vector), hex(0xDE6FA0), "an absolute SVG file, drawn at the kept size"},
        {entry("theme", "vantory-fixture-theme"), themed, "a name in the icon theme"},
        {entry("pixmap", "vantory-fixture-pixmap"), pixmap, "a name only in a pixmaps folder"},
        {entry("suffix", "vantory-fixture-pixmap.png"), pixmap, "a name with its file suffix"},
        {entry("unknown", "no-such-icon-anywhere"), std::nullopt, "a name nothing knows"},
        {entry("noicon", ""), std::nullopt, "an entry without Icon="},
        {entry("relative", "../images/app.png"), std::nullopt, "a relative path is not a name"},
        {entry("fifo", fifo), std::nullopt, "a FIFO as the icon file"},
        {entry("missing", dir / "missing.png"), std::nullopt, "an icon file that is not there"},
        {entryFifo, std::nullopt, "a FIFO as the desktop entry"},
        {dir / "applications/gone.desktop", std::nullopt, "a desktop entry that is not there"},
        {program, QColor(), "a program: its file icon"},
        {plain, std::nullopt, "a plain file that is not a program"},
        {"", std::nullopt, "an empty path"},
        {"relative.desktop", std::nullopt, "a relative path"},
    };
    IconCache cache(options());
    for (const Case& c : cases) {
        const QImage& img = settled(cache, c.path);
        EXPECT_EQ(cache.decoding(), 0u) << c.what << ": the decode is held";
        EXPECT_EQ(img.isNull(), !c.middle.has_value()) << c.what;
        if (!img.isNull()) {
            EXPECT_LE(std::max(img.width(), img.height()), 128) << c.what;
            if (c.middle->isValid()) {
                EXPECT_TRUE(near(middle(img), *c.middle)) << c.what;
            }
        }
    }
    // The absolute file is the fixture itself, with its white ring.
    const QImage& own = settled(cache, dir / "applications/absolute.desktop");
    EXPECT_TRUE(near(own.pixelColor(own.width() / 2, own.height() * 18 / 64), Qt::white));
    EXPECT_EQ(own.size(), QSize(64, 64));  // a small picture is kept as it is…
    EXPECT_EQ(settled(cache, dir / "applications/vector.desktop").size(), QSize(128, 128));  // …a drawing is drawn large
}

// Offscreen, the platform names no theme and no place to look: a themed icon is still found.
TEST_F(IconResolution, AThemedIconWithoutAThemeFromThePlatform) {
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QString());
    IconCache cache(options());
    const QImage& img = settled(cache, entry("theme", "vantory-fixture-theme"));
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(near(middle(img), hex(0x23A08A)));
}

TEST_F(IconResolution, OversizeFileIsRefused) {
    // The fixture icon with padding after its end: a loader would read it, the cap refuses it.
    std::string bytes = readFile(app).value();
    bytes.append(4096, '\0');
    const std::string big = dir.write("big.png", bytes);
    const std::string path = entry("big", big);
    IconCache capped(options(4096)), roomy(options(bytes.size()));
    EXPECT_TRUE(settled(capped, path).isNull());
    EXPECT_FALSE(settled(roomy, path).isNull());
}

TEST_F(IconResolution, EachPathIsResolvedOnce) {
    IconCache cache(options());
    // A failure is kept: an icon that appears later is not looked for again.
    const std::string later = dir / "later.png";
    const std::string path = entry("later", later);
    EXPECT_TRUE(settled(cache, path).isNull());
    dir.write("later.png", readFile(app).value());
    EXPECT_TRUE(settled(cache, path).isNull());
    // So is a success, after its file is gone.
    const std::string gone = dir / "gone.png";
    dir.write("gone.png", readFile(app).value());
    const std::string other = entry("gone", gone);
    EXPECT_FALSE(settled(cache, other).isNull());
    ::unlink(gone.c_str());
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(cache.icon(other).isNull());
    EXPECT_EQ(cache.size(), 2u);
    // A fresh cache sees the file that appeared.
    IconCache fresh(options());
    EXPECT_FALSE(settled(fresh, path).isNull());
}

TEST_F(IconResolution, AFileIsDecodedOffTheMainThreadWithTheLetterTileMeanwhile) {
    // A drawing named by a desktop entry: some such files take seconds to decode.
    IconCache cache(options());
    int decoded = 0;
    cache.setOnDecoded([&] { ++decoded; });
    const std::string path = entry("drawing", vector);
    EXPECT_TRUE(cache.icon(path).isNull());  // asked from a paint: nothing decoded on this thread
    const QImage tile = renderPainted(QSize(40, 40), 2, [&](QPainter& p) {
        AppIcon::paint(p, QRectF(0, 0, 40, 40), "Drawing", path, false, Theme::paper, &cache);
    }, sentinel);
    EXPECT_TRUE(near(at(tile, 5, 5), AppIcon::colorFor("Drawing")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cache.icon(path).isNull(); }, vt::test::patienceMs));
    EXPECT_EQ(cache.icon(path).size(), QSize(128, 128));
    EXPECT_EQ(decoded, 1);
    EXPECT_EQ(cache.decoding(), 0u);
}

TEST_F(IconResolution, PaintedIcons) {
    IconCache cache(options());
    const std::string found = entry("found", app);
    const std::string lost = entry("lost", "no-such-icon-anywhere");
    settled(cache, found);
    for (const Theme& t : {Theme::night, Theme::paper}) {
        auto draw = [&](const QString& name, std::optional<std::string> path, bool system) {
            return renderPainted(QSize(40, 40), 2, [&](QPainter& p) {
                AppIcon::paint(p, QRectF(0, 0, 40, 40), name, path, system, t, &cache);
            }, sentinel);
        };
        // The app's own icon fills the whole square, also for the system row.
        QImage img = draw("Files", found, true);
        EXPECT_TRUE(near(at(img, 20, 3), hex(0x3F7FE6)));
        // The system row without an icon: the gear tile on its grey, leaving an 8 % margin.
        img = draw("System", lost, true);
        EXPECT_TRUE(near(at(img, 1, 20), sentinel));
        EXPECT_TRUE(near(at(img, 5, 5), systemGround(t)));
        EXPECT_TRUE(near(at(img, 20, 20), systemGround(t)));  // the gear's hole
        EXPECT_TRUE(near(at(img, 20, 13), t.dark ? t.ink() : Theme::onPastel()));
        // Anything else that does not resolve is a letter tile, never a blank square.
        for (const std::optional<std::string>& path : {std::optional<std::string>(lost), std::optional<std::string>()}) {
            img = draw("Files", path, false);
            EXPECT_TRUE(near(at(img, 1, 20), sentinel));
            EXPECT_TRUE(near(at(img, 5, 5), AppIcon::colorFor("Files")));
        }
    }
}

TEST(AppIconScaling, KeptScaledIconsDrawTheSamePixelsAsScalingInEachPaint) {
    // A picture whose every pixel differs, half see-through, over a ground that is not plain: any
    // difference in sampling or blending shows.
    QImage source(53, 37, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixelColor(x, y, QColor((x * 37 + y * 11) % 256, (x * 5 + y * 29) % 256, (x * y) % 256,
                                              (x + y) % 2 ? 255 : 96 + (x * 7) % 160));
    auto ground = [](QPainter& p) {
        p.fillRect(QRectF(0, 0, 60, 60), hex(0x203040));
        p.fillRect(QRectF(0, 0, 30, 60), hex(0xE0C090));
    };
    struct Case {
        double dpr;
        QPointF shift;  // the painter's translation, as a widget inside a window has
        QRectF frame;
    };
    const Case cases[] = {
        {1, {}, {0, 0, 24, 24}},          {2, {}, {0, 0, 24, 24}},
        {2, {}, {3.5, 7.5, 24, 24}},      {1.5, {}, {2, 4, 24, 24}},
        {2, {0, 11.5}, {1, 0.5, 40, 40}}, {1.5, {3, 1}, {1, 1, 24, 24}},
        {1, {}, {16, 13.5, 26, 26}},      {1, {}, {3.5, 7.25, 24, 24}},
        {2, {}, {3.25, 7, 24, 24}},       {1.5, {}, {5, 9, 24, 24}},
        {1.25, {7, 0}, {2.2, 4.4, 17, 17}}, {1.5, {}, {2, 2, 23.5, 23.5}},
    };
    for (const Case& c : cases)
        for (const bool antialiased : {false, true}) {
            IconCache cache(IconCache::Options{});
            auto draw = [&](bool kept) {
                return renderPainted(QSize(60, 60), c.dpr, [&](QPainter& p) {
                    ground(p);
                    p.setRenderHint(QPainter::Antialiasing, antialiased);
                    p.translate(c.shift);
                    if (kept) cache.paintFill(p, "icon", source, c.frame);
                    else paintImageFill(p, source, c.frame);
                }, sentinel);
            };
            const QImage direct = draw(false);
            EXPECT_EQ(draw(true), direct) << c.dpr << " " << c.frame.x() << "," << c.frame.y() << " " << antialiased;
            EXPECT_EQ(cache.scalings(), 1);
            // Drawn again at the same size and place within a device pixel: the kept pixels, scaled no more.
            EXPECT_EQ(draw(true), direct);
            EXPECT_EQ(cache.scalings(), 1);
        }
    // A new picture for the same icon is scaled anew, not shown from the old one's pixels.
    IconCache cache(IconCache::Options{});
    QImage other = source;
    other.fill(hex(0x11AA33));
    for (const bool green : {false, true}) {
        const QImage shown = renderPainted(QSize(30, 30), 1, [&](QPainter& p) {
            cache.paintFill(p, "icon", green ? other : source, QRectF(0, 0, 24, 24));
        }, sentinel);
        EXPECT_EQ(at(shown, 10, 10) == hex(0x11AA33), green);
    }
    EXPECT_EQ(cache.scalings(), 2);
}

TEST(AppIcon, SystemGroundByPalette) {
    EXPECT_EQ(systemGround(Theme::night), hex(0x3A4440));
    EXPECT_EQ(systemGround(Theme::paper), hex(0xD9DDD9));
}

}  // namespace
}  // namespace vt::ui

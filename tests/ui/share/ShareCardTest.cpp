#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unicode/locid.h>

#include "UiProbe.h"
#include "ui/kit/Theme.h"
#include "ui/pages/share/ShareCardView.h"

namespace vt::ui {
namespace {

using Card = ShareCardView;
using Slot = std::optional<HistoryPoint>;

// Sunday 13 December 2026, noon UTC.
const Date sunday = dateFromUnix(1'797'163'200);

AppHistory app(const std::string& id, const std::string& name = "") {
    AppHistory a;
    a.id = id;
    a.name = name.empty() ? id : name;
    return a;
}

std::shared_ptr<const Snapshot> live(double cpu, uint64_t memoryUsed) {
    auto s = std::make_shared<Snapshot>();
    s->cpu.total = cpu;
    s->memory.app = memoryUsed;
    return s;
}

// A day of CPU slots: a quiet night, a busy afternoon, a few buckets without data, and the odd values
// the strip must survive (above 100 %, negative, not a number).
std::vector<Slot> day() {
    std::vector<Slot> out;
    for (int i = 0; i < 288; ++i) {
        if (i % 41 == 7 || i > 281) {
            out.emplace_back();
            continue;
        }
        const double hour = i / 12.0;
        double v = 4 + 3 * (i % 5);
        if (hour > 8) v = 22 + 18 * std::sin(i / 9.0) + 2 * (i % 7);
        if (hour > 14 && hour < 17) v += 35;
        out.push_back(HistoryPoint{sunday, v, v + 10});
    }
    out[200] = HistoryPoint{sunday, 150, 150};
    out[201] = HistoryPoint{sunday, -5, 0};
    out[202] = HistoryPoint{sunday, std::numeric_limits<double>::quiet_NaN(), 0};
    return out;
}

// The fixed inputs of the committed pictures.
Card fixedCard(CardStyle style) {
    Card c;
    c.style = style;
    c.snapshot = live(0.37, 9'000'000'000);
    c.cpuAvg = 23.4;
    c.memPeak = 14.2 * 1024 * 1024 * 1024;
    c.top = {app("firefox", "Firefox"), app("code", "Visual Studio Code"), app("term", "Terminal")};
    c.totals.netInToday = 1.2e9;
    c.totals.netOutToday = 0.3e9;
    c.totals.diskWrittenToday = 4.8e9;
    c.cpuDay = day();
    c.date = sunday;
    c.gpuName = "Intel Iris Xe Graphics";
    return c;
}

// Pictures are compared with the committed files pixel for pixel: the card is drawn from fixed inputs
// with the bundled faces, so a difference is a change of the drawing. Only a step of one level in a
// channel is let pass: Qt takes a translucent pixel's colour out of its alpha with the widest vector
// instructions the processor has, and those round apart by one. VT_UPDATE_GOLDEN=1 rewrites them; a
// mismatch leaves the new picture in the build folder to look at.
bool closeEnough(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
           std::abs(qBlue(a) - qBlue(b)) <= 1 && std::abs(qAlpha(a) - qAlpha(b)) <= 1;
}

void expectGolden(const QImage& actual, const QString& name) {
    const QString path = QStringLiteral(VT_UI_GOLDEN "/") + name;
    if (qEnvironmentVariableIsSet("VT_UPDATE_GOLDEN")) {
        QDir().mkpath(QStringLiteral(VT_UI_GOLDEN));
        ASSERT_TRUE(actual.save(path));
    }
    const QImage golden(path);
    ASSERT_FALSE(golden.isNull()) << "missing " << path.toStdString();
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage g = golden.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(a.size(), g.size());
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!closeEnough(a.pixel(x, y), g.pixel(x, y))) ++differing;
    if (differing > 0) {
        const QString out = QStringLiteral(VT_BINARY_DIR "/") + name;
        actual.save(out);
        ADD_FAILURE() << differing << " pixels differ from " << path.toStdString() << "; see " << out.toStdString();
    }
}

QImage viaPng(const QImage& img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buffer, "PNG"));
    return QImage::fromData(bytes, "PNG");
}

// Device pixels of `img` inside `r` that differ from `ground`, with alpha counted.
int strayPixels(const QImage& img, const QRectF& r, QColor ground) {
    int n = 0;
    for (int y = int(std::ceil(r.top())); y < int(r.bottom()); ++y)
        for (int x = int(std::ceil(r.left())); x < int(r.right()); ++x)
            if (img.pixelColor(x, y) != ground) ++n;
    return n;
}

class ShareCard : public ::testing::Test {
protected:
    // Dates as the English-speaking user sees them, whatever the machine's locale.
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
};

TEST_F(ShareCard, MatchesTheCommittedPictures) {
    const std::pair<CardStyle, const char*> styles[] = {
        {CardStyle::night, "share-card-night.png"},
        {CardStyle::paper, "share-card-paper.png"},
        {CardStyle::clear, "share-card-transparent.png"},
    };
    for (const auto& [style, file] : styles) {
        SCOPED_TRACE(file);
        const QImage img = Card::image(fixedCard(style));
        EXPECT_EQ(img.size(), QSize(1200, 630));
        EXPECT_EQ(img.devicePixelRatio(), 1);
        expectGolden(img, QString::fromLatin1(file));
    }
}

TEST_F(ShareCard, NightAndPaperAreOpaqueTransparentKeepsOnlyItsTiles) {
    for (CardStyle style : {CardStyle::night, CardStyle::paper}) {
        const QImage png = viaPng(Card::image(fixedCard(style)));
        EXPECT_FALSE(png.hasAlphaChannel()) << toString(style).toStdString();
        EXPECT_TRUE(test::near(png.pixelColor(10, 620), cardTheme(style).bg(), 0));
    }

    const Card card = fixedCard(CardStyle::clear);
    const QImage png = viaPng(Card::image(card));
    ASSERT_TRUE(png.hasAlphaChannel());
    const Card::Layout l = Card::layout(Card::texts(card));
    // The ground is clear: the margins, the gap between tiles and the empty foot.
    for (QPointF p : {QPointF(10, 10), QPointF(600, 625), QPointF(1190, 300),
                      QPointF(l.tiles[0].box.right() + 7, l.tiles[0].box.center().y())})
        EXPECT_EQ(png.pixelColor(p.toPoint()).alpha(), 0) << p.x() << "," << p.y();
    // The tiles are whole: their pastel grounds and dark borders are opaque.
    const QColor grounds[] = {Theme::peach(), Theme::lavender(), Theme::sky(), Theme::butter()};
    for (size_t i = 0; i < 4; ++i) {
        const QRectF box = l.tiles[i].box;
        const QColor ground = png.pixelColor(QPointF(box.left() + 8, box.bottom() - 8).toPoint());
        EXPECT_EQ(ground.alpha(), 255);
        EXPECT_TRUE(test::near(ground, grounds[i], 0));
        const QColor border = png.pixelColor(QPointF(box.center().x(), box.top() + 1).toPoint());
        EXPECT_EQ(border.alpha(), 255);
        EXPECT_TRUE(test::near(border, Theme::onPastel(), 0));
    }
    // The title is set in the night palette's light ink.
    QColor brightest(0, 0, 0, 0);
    for (int y = int(l.title.top()); y < int(l.title.bottom()); ++y)
        for (int x = int(l.title.left()); x < int(l.title.left() + 300); ++x)
            if (png.pixelColor(x, y).alpha() > brightest.alpha()) brightest = png.pixelColor(x, y);
    EXPECT_EQ(brightest.alpha(), 255);
    EXPECT_TRUE(test::near(brightest, Theme::night.ink()));
}

TEST_F(ShareCard, TextsComeFromTheDayOrTheLiveSample) {
    struct Case {
        const char* name;
        std::optional<double> cpuAvg;
        std::optional<double> memPeak;
        const char* cpu;
        const char* memory;
    };
    const Case cases[] = {
        {"the day's figures", 23.4, 14.0 * 1024 * 1024 * 1024, "23%", "14.0 GB"},
        {"no history: the live load and memory", std::nullopt, std::nullopt, "37%", "8.00 GB"},
        {"an average below one percent", 0.4, std::nullopt, "<1%", "8.00 GB"},
        {"an average of nothing at all", 0.0, std::nullopt, "0%", "8.00 GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Card card;
        card.snapshot = live(0.37, 8ull * 1024 * 1024 * 1024);
        card.cpuAvg = c.cpuAvg;
        card.memPeak = c.memPeak;
        const Card::Texts t = Card::texts(card);
        EXPECT_EQ(t.values[0].toStdString(), c.cpu);
        EXPECT_EQ(t.values[1].toStdString(), c.memory);
    }

    // Until the totals arrive, data moved and disk written are zero bytes; the busiest row is empty.
    Card empty;
    empty.date = sunday;
    Card::Texts t = Card::texts(empty);
    EXPECT_EQ(t.values[0], QStringLiteral("0%"));
    EXPECT_EQ(t.values[2], QStringLiteral("0 B"));
    EXPECT_EQ(t.values[3], QStringLiteral("0 B"));
    EXPECT_TRUE(t.apps.empty());
    EXPECT_EQ(t.date, QStringLiteral("SUN 13 DEC"));

    const Card full = fixedCard(CardStyle::night);
    t = Card::texts(full);
    EXPECT_EQ(t.values[2], QStringLiteral("1.5 GB"));
    EXPECT_EQ(t.values[3], QStringLiteral("4.8 GB"));
    Card four = full;
    four.top.push_back(app("fourth"));
    EXPECT_EQ(Card::texts(four).apps,
              (std::vector<QString>{"1. Firefox", "2. Visual Studio Code", "3. Terminal"}));
}

TEST_F(ShareCard, GpuNameLosesItsGpuWord) {
    const std::pair<const char*, const char*> cases[] = {
        {"Apple M2 Pro GPU", "Apple M2 Pro"},
        {"GPU", "GPU"},
        {"Intel GPU", "Intel"},
        {"AMD Radeon 780M", "AMD Radeon 780M"},
        {"NVIDIA GPU GPU", "NVIDIA"},
        {"GPUs and more", "GPUs and more"},
        {"", ""},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(Card::gpuLabel(name).toStdString(), shown) << name;
    // A computer without a GPU: the card says so rather than naming one.
    Card none = fixedCard(CardStyle::night);
    none.gpuName = "GPU";
    none.gpuPresent = false;
    EXPECT_EQ(Card::texts(none).gpu, "No GPU");
}

TEST_F(ShareCard, StripShowsTheDayAndHidesEmptySlotsUnderTheBaseline) {
    Card card;
    card.date = sunday;
    card.cpuDay.assign(288, std::nullopt);
    const Card::Layout l = Card::layout(Card::texts(card));
    EXPECT_EQ(l.bars, QRectF(56, l.bars.top(), 1088, 70));
    EXPECT_EQ(l.baseline, QRectF(56, l.bars.bottom() - 1, 1088, 1));

    // A day without history: only the baseline shows.
    QImage img = Card::image(card);
    const QColor bg = Theme::night.bg();
    EXPECT_EQ(strayPixels(img, QRectF(l.bars.left(), l.bars.top(), l.bars.width(), 69), bg), 0);
    EXPECT_TRUE(test::near(img.pixelColor(600, int(l.baseline.top())), Theme::night.line2(), 0));

    // A slot above 100 % stands the full height; an empty slot beside it draws nothing above the rule.
    card.cpuDay[10] = HistoryPoint{sunday, 180, 180};
    EXPECT_EQ(Card::stripValues(card.cpuDay)[10], 1.8);
    EXPECT_EQ(Card::stripValues(card.cpuDay)[11], 0);
    img = Card::image(card);
    const double pitch = (1088.0 - 287) / 288 + 1;
    EXPECT_TRUE(test::near(img.pixelColor(int(56 + 10 * pitch + 1), int(l.bars.top() + 1)), Theme::peach(), 0));
    EXPECT_EQ(strayPixels(img, QRectF(56 + 11 * pitch + 1, l.bars.top(), 100, 69), bg), 0);
}

TEST_F(ShareCard, LongNamesAndWideValuesStayInsideTheirBoxes) {
    Card card = fixedCard(CardStyle::night);
    const std::string longName(160, 'W');
    card.top = {app("a", "Application " + longName), app("b", "B"), app("c", "Another " + longName)};
    card.gpuName = "Graphics " + longName;
    card.cpuAvg = 1e30;
    card.memPeak = 1e30;
    card.totals.netInToday = 1e17;
    card.totals.diskWrittenToday = 1e30;
    const Card::Texts texts = Card::texts(card);
    const Card::Layout l = Card::layout(texts);
    const QImage img = Card::image(card);
    const QColor bg = Theme::night.bg();

    // Nothing is drawn right of the content box.
    EXPECT_EQ(strayPixels(img, QRectF(1145, 0, 55, 630), bg), 0);

    // Every value is cut inside its tile: the padding between the value and the border keeps the ground.
    const QColor grounds[] = {Theme::peach(), Theme::lavender(), Theme::sky(), Theme::butter()};
    for (size_t i = 0; i < 4; ++i) {
        const Card::Tile& tile = l.tiles[i];
        EXPECT_LE(tile.value.right(), tile.box.right() - 22);
        const QRectF padding(tile.value.right() + 1, tile.box.top() + 3, 22 - 2 - 2, tile.box.height() - 6);
        EXPECT_EQ(strayPixels(img, padding, grounds[i]), 0) << "tile " << i;
    }

    // The short name keeps its width; the long ones share the rest and stop short of the GPU's name,
    // which takes at most a third of the row.
    ASSERT_EQ(l.apps.size(), 3u);
    EXPECT_NEAR(l.apps[1].width(), idealTextSize(texts.apps[1], Card::appStyle()).width(), 1e-9);
    EXPECT_NEAR(l.apps[0].width(), l.apps[2].width(), 1e-9);
    EXPECT_LE(l.gpu.width(), 1088.0 / 3);
    EXPECT_NEAR(l.gpu.right(), 1144, 1e-9);
    EXPECT_LE(l.apps[2].right() + 28, l.gpu.left() + 1e-9);
    for (size_t i = 0; i + 1 < l.apps.size(); ++i) EXPECT_LE(l.apps[i].right() + 10, l.apps[i + 1].left() + 1e-9);
    const QRectF gap(l.apps[2].right() + 1, l.busiest.top(), l.gpu.left() - l.apps[2].right() - 2, l.busiest.height());
    EXPECT_EQ(strayPixels(img, gap, bg), 0);
}

TEST_F(ShareCard, AWideValueShrinksToHalfItsSizeBeforeItIsCut) {
    const double width = Card::layout(Card::texts(Card{})).tiles[0].value.width();
    EXPECT_DOUBLE_EQ(width, 217.5);
    struct Case {
        const char* value;
        bool shrunk;
        bool cut;
    };
    const Case cases[] = {
        {"14.0 GB", false, false},
        {"1000000.0 TB", true, false},
        {"1000000000000000000.0 TB", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const TextLayoutResult r = layoutText(QString::fromLatin1(c.value), Card::valueStyle(), width);
        EXPECT_EQ(r.scale < 1, c.shrunk);
        EXPECT_EQ(r.elided, c.cut);
        EXPECT_GE(r.scale, 0.5);
        EXPECT_LE(r.size.width(), width + 0.01);
        EXPECT_EQ(r.lines.size(), 1u);
    }
}

TEST(ShareCardRow, NamesShareTheRoomNarrowestFirst) {
    struct Case {
        std::vector<double> wanted;
        double budget;
        std::vector<double> widths;
    };
    const Case cases[] = {
        {{100, 200, 50}, 400, {100, 200, 50}},
        {{100, 900, 50}, 400, {100, 250, 50}},
        {{900, 900, 900}, 300, {100, 100, 100}},
        {{100, 900, 700}, 500, {100, 200, 200}},
        {{}, 100, {}},
        {{80, 90}, -20, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Card::shareWidths(c.wanted, c.budget), c.widths);
}

TEST(CardStyles, RawValuesAreThePickerLabels) {
    EXPECT_EQ(toString(CardStyle::night), QStringLiteral("Night"));
    EXPECT_EQ(toString(CardStyle::paper), QStringLiteral("Paper"));
    EXPECT_EQ(toString(CardStyle::clear), QStringLiteral("Transparent"));
    for (CardStyle s : allCardStyles) EXPECT_EQ(cardStyleFromString(toString(s)), s);
    for (const char* raw : {"night", "TRANSPARENT", "Clear", "", "Paper "})
        EXPECT_EQ(cardStyleFromString(QString::fromLatin1(raw)), std::nullopt) << raw;
    EXPECT_EQ(cardTheme(CardStyle::paper), Theme::paper);
    EXPECT_EQ(cardTheme(CardStyle::clear), Theme::night);
}

}  // namespace
}  // namespace vt::ui

// The charts page of kit-gallery: meters and strips, pixel faces, app icons, the history charts with
// their axes (60 and 288 slots with a hovered bar, and an empty one) and twelve apps as impact circles,
// written as gallery-charts-night.png and gallery-charts-paper.png (2×).
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <functional>

#include "base/PlatformWords.h"
#include "ui/kit/AppIcon.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/HistoryChart.h"
#include "ui/kit/ImpactCircles.h"
#include "ui/kit/Labels.h"
#include "ui/kit/PixelFace.h"
#include "ui/kit/Strips.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Motion.h"
#include "ui/kit/core/Render.h"
#include "ui/kit/core/Shapes.h"
#include "ui/kit/core/TextPainter.h"

using namespace vt;
using namespace vt::ui;

namespace {

// In layout units: the pictures are rendered at scale 2, so the files come out twice this wide.
// With `margin` on both sides, 1100 units are left for a section.
constexpr int pageWidth = 1180;
constexpr double margin = 40;

// 2024-03-05 10:37:42 UTC: every picture shows the same moment.
const Date now = dateFromUnix(1'709'635'062);

// A desktop entry whose Icon= is the test fixture's picture, written once per run.
std::string fixtureEntry() {
    // Both statics are set up on the first call and live until the program ends. The temporary
    // folder is deleted when `dir` is destroyed, so a plain local would leave the returned path
    // pointing at nothing.
    static QTemporaryDir dir;
    static const std::string path = [] {
        const QString entry = dir.filePath("applications/sketchbook.desktop");
        // QFile::open does not create missing parent folders, so `applications` has to exist
        // first.
        QDir().mkpath(QFileInfo(entry).path());
        QFile f(entry);
        // An empty path is the failure value. It is kept in the static like a good one, so a
        // failed write is not tried again during the run.
        if (!f.open(QIODevice::WriteOnly)) return std::string();
        // VT_GALLERY_FIXTURES has to be a string literal, because it is joined to its neighbours
        // at compile time. The file is flushed and closed when `f` goes out of scope, before a
        // caller gets the path.
        f.write("[Desktop Entry]\nType=Application\nName=Sketchbook\nIcon=" VT_GALLERY_FIXTURES "/icons/images/app.png\n");
        return entry.toStdString();
    }();
    return path;
}

// A day of CPU history: a quiet night, a busy afternoon, a gap where the computer slept.
std::vector<HistoryPoint> history(TimeSpan span) {
    std::vector<HistoryPoint> out;
    // `b` is the length of one slot in seconds, `count` the number of slots in the span.
    const int64_t b = bucket(span), count = buckets(span);
    // Rounds the moment down to a slot boundary so that the points line up with whole slots. With
    // 300-second slots, 10:37:42 becomes 10:35:00.
    const double end = std::floor(unixSeconds(now) / double(b)) * double(b);
    for (int64_t i = 0; i < count; ++i) {
        // The gap is made by leaving points out, not by adding zeros: 30 of the day's slots get no
        // entry, so the result is shorter than `count` and callers can't treat a position in it as
        // a slot number.
        if (span == TimeSpan::day && i >= 40 && i < 70) continue;
        const double x = double(i) / double(count);
        // Two sines and a seven-step sawtooth. The sines can pull the sum down to about -6, which
        // is why the value is clamped at zero below. The hour alone gets a spike of 40 at slot 41.
        const double v = 18 + 14 * std::sin(x * 9.0) + 10 * std::sin(x * 31.0 + 1) + (i % 7) * 1.5 +
                         (span == TimeSpan::hour && i == 41 ? 40 : 0);
        // Points go in oldest first. At i = count - 1 the offset is zero, so the last point falls
        // exactly on `end` and the first lies count - 1 slots earlier.
        out.push_back({dateFromUnix(end - double(count - 1 - i) * double(b)), std::max(0.0, v), v + 5});
    }
    return out;
}

// Builds the same twelve rows on each call, in falling order of impact. The icon section and the
// impact circles both use it, so a change here alters both.
std::vector<AppUsage> apps() {
    struct Row {
        const char* name;
        double impact, cpu;
        double memoryGB;
        Lean lean;
        bool system;
        bool icon;
    };
    const Row rows[] = {
        {"Firefox", 64, 38, 2.4, Lean::cpu, false, false},
        {"Sketchbook", 41, 22, 1.1, Lean::gpu, false, true},
        {"Visual Studio Code", 30, 12, 1.6, Lean::memory, false, false},
        {nullptr, 22, 9, 0.8, Lean::cpu, true, false},
        {"Thunderbird", 15, 3, 0.9, Lean::memory, false, false},
        {"Spotify", 11, 4, 0.5, Lean::network, false, false},
        {"Files", 8, 1, 0.2, Lean::disk, false, false},
        {"Terminal", 6, 2, 0.1, Lean::cpu, false, false},
        {"Slack", 4, 1, 0.6, Lean::network, false, false},
        {"GIMP", 3, 0.5, 0.4, Lean::memory, false, false},
        {"Calendar", 2, 0.2, 0.1, Lean::disk, false, false},
        {"Notes", 1, 0.1, 0.05, Lean::cpu, false, false},
    };
    std::vector<AppUsage> out;
    for (const Row& r : rows) {
        AppUsage a;
        // A null name marks the row named by the platform's own word for system services. The test
        // has to come first, since a std::string can't be made from a null pointer.
        a.name = r.name ? r.name : std::string(platform::systemServices);
        // The system row gets a fixed id that doesn't depend on the platform's wording. The other
        // rows reuse their name, so names must stay distinct for ids to be distinct.
        a.id = r.system ? "system" : a.name;
        a.impact = r.impact;
        a.cpu = r.cpu;
        // GB here means 1024³ bytes, and the cast drops the fraction: 2.4 gives 2,576,980,377.
        a.memory = uint64_t(r.memoryGB * 1024 * 1024 * 1024);
        a.lean = r.lean;
        a.isSystem = r.system;
        if (r.icon) a.bundlePath = fixtureEntry();
        out.push_back(std::move(a));
    }
    return out;
}

// Renders a widget at `at` with the page's theme.
void place(QPainter& p, QWidget& w, const Theme& t, QRectF at) {
    // The theme is set before rendering because the widget stands alone, with no parent page to
    // take one from.
    setTheme(&w, t);
    w.resize(at.size().toSize());
    // Passing DrawChildren alone leaves out Qt's default window background, so whatever was
    // painted on the page beforehand shows through. The position is rounded to whole units: 46.5
    // becomes 47.
    w.render(&p, at.topLeft().toPoint(), QRegion(), QWidget::DrawChildren);
}

// Sections one under another: a caption, a rule, then what the body paints into its rectangle.
class Sections {
public:
    Sections(QPainter& p, const Theme& t) : p_(p), t_(t) {}
    // Calls `body` at once, so lambdas that capture by reference are fine here. Nothing clips the
    // body to `height`; a body that draws lower runs into the next section.
    void operator()(const QString& title, double height, const std::function<void(QRectF)>& body) {
        const double width = pageWidth - 2 * margin;
        Lab::paint(p_, QRectF(margin, y_, width, 14), title, std::nullopt, std::nullopt, t_);
        p_.fillRect(QRectF(margin, y_ + 22, width, 1), t_.line());
        body(QRectF(margin, y_ + 36, width, height));
        // Each section takes its height plus 70: 36 for caption and rule, 34 of space below. The
        // first one, 70 high, moves `y_` from 40 to 180.
        y_ += 36 + height + 34;
    }
    // The top of the next section, which means the 34 of space after the last one is already
    // counted.
    double y() const { return y_; }

private:
    QPainter& p_;
    const Theme& t_;
    double y_ = margin;
};

// Paints the page and returns its height.
double paintPage(QPainter& p, const Theme& t) {
    Sections section(p, t);
    section("Meters and strips", 70, [&](QRectF a) {
        // Three columns with two gaps of 20: (1100 - 40) / 3, about 353.
        const double col = (a.width() - 40) / 3;
        // The last two lie outside 0 to 1, so the page shows what a meter does with too much and
        // with less than nothing.
        const double fractions[] = {0.62, 1.7, -0.2};
        for (int i = 0; i < 3; ++i) {
            Meter m(fractions[i], Theme::pastel(allMetrics[size_t(i)]));
            place(p, m, t, QRectF(a.left(), a.top() + i * 22, col, 8));
            Meter onTile(fractions[i], Theme::onPastel(), 8, true);
            // The tile is filled before the meter is placed, or it would cover it. It reaches 6
            // beyond the 8-high meter on every side.
            p.fillRect(QRectF(a.left() + col + 20, a.top() + i * 22 - 6, col, 20), Theme::peach());
            place(p, onTile, t, QRectF(a.left() + col + 26, a.top() + i * 22, col - 12, 8));
        }
        std::vector<double> live;
        // Stays between 0.05 and 0.95; the bars and the line below draw the same twenty values.
        for (int i = 0; i < 20; ++i) live.push_back(0.5 + 0.45 * std::sin(i * 0.6));
        BarStrip bars(live, t.stroke(Metric::cpu), 2, 1, 32);
        place(p, bars, t, QRectF(a.left() + 2 * col + 40, a.top(), col - 20, 30));
        LineStrip line(live, t.stroke(Metric::memory));
        place(p, line, t, QRectF(a.left() + 2 * col + 40, a.top() + 40, col - 20, 24));
    });

    section("Pixel faces · awake and asleep", 44, [&](QRectF a) {
        double x = a.left();
        for (const char* tool : {"Claude Code", "Codex", "Gemini CLI", "Cursor Agent", "Aider", "Other"}) {
            const auto [tile, face] = PixelFace::colorFor(tool);
            for (bool awake : {true, false}) {
                const QRectF band(x, a.top(), 48, 44);
                p.fillRect(band, tile);
                strokeInside(p, band, t.edge());
                PixelFace w(face, 5, awake);
                // Centres a 35 × 30 face in the 48 × 44 band: 6.5 left and right, 7 above and
                // below.
                place(p, w, t, QRectF(x + 6.5, a.top() + 7, 35, 30));
                // 48 for the band and 8 between the pair. The 16 added after both leaves 24
                // between one tool and the next.
                x += 56;
            }
            x += 16;
        }
    });

    section("App icons · 24 and 30 pt", 40, [&](QRectF a) {
        double x = a.left();
        for (double size : {24.0, 30.0}) {
            for (const AppUsage& app : apps()) {
                AppIcon w(QString::fromStdString(app.name), app.bundlePath, size, app.isSystem);
                // Centres the smaller icons on the 30-high row: at size 24 they start 3 lower.
                place(p, w, t, QRectF(x, a.top() + (30 - size) / 2, size, size));
                // Both sizes and the four letter tiles end at 1032 of the 1100 available. A
                // thirteenth app adds 70 and would run past the right margin.
                x += size + 8;
            }
            x += 24;
        }
        // Letter tiles of awkward names.
        for (const char* name : {"\u00DFtra\u00DFe", "3D viewer", "(beta) tool", "---"}) {
            // The names begin with a non-ASCII letter, a digit and a bracket, and the last has no
            // letter at all, so each puts the choice of letter to a different test.
            AppIcon w(QString::fromUtf8(name), std::nullopt, 30);
            place(p, w, t, QRectF(x, a.top(), 30, 30));
            x += 38;
        }
    });

    constexpr double chartH = 140;
    for (auto [span, title] : {std::pair{TimeSpan::hour, "History · 60 slots · slot 25 hovered"},
                               std::pair{TimeSpan::day, "History · 288 slots · slot 200 hovered"}}) {
        // Laid out once and shared: the chart takes the slots and the axis takes `start`, which
        // keeps the labels under the bars they belong to.
        const ChartSlots laid = HistoryChart::slots(history(span), span, now);
        section(title, chartH + 24, [&](QRectF a) {
            // The last argument is the hovered slot and has to be below the slot count: 25 of 60
            // for the hour, 200 of 288 for the day.
            HistoryChart chart(laid.slots, span == TimeSpan::hour ? Metric::cpu : Metric::memory, 60,
                               span == TimeSpan::hour ? 25 : 200);
            place(p, chart, t, QRectF(a.left(), a.top(), a.width(), chartH));
            ChartAxis axis(span, laid.start);
            place(p, axis, t, QRectF(a.left(), a.top() + chartH + 8, a.width(), 14));
        });
    }
    section("History · empty", chartH + 24, [&](QRectF a) {
        // With no points at all the layout still supplies a start for the axis. No hovered slot is
        // passed to this chart.
        const ChartSlots laid = HistoryChart::slots({}, TimeSpan::week, now);
        HistoryChart chart(laid.slots, Metric::gpu, 100);
        place(p, chart, t, QRectF(a.left(), a.top(), a.width(), chartH));
        ChartAxis axis(TimeSpan::week, laid.start);
        place(p, axis, t, QRectF(a.left(), a.top() + chartH + 8, a.width(), 14));
    });

    section("Impact circles · twelve apps, Firefox selected", 420, [&](QRectF a) {
        // Panel and border go down first because `place` draws the circles without a background of
        // their own.
        p.fillRect(a, t.panel());
        strokeInside(p, a, t.line());
        ImpactCircles circles(apps(), std::string("Firefox"));
        place(p, circles, t, a);
    });
    // Swaps the 34 of space after the last section for a bottom margin of 40. The seven sections
    // end at 1596, so the page is 1602 high.
    return section.y() + margin - 34;
}

}  // namespace

// Writes the two pictures into `out`; 0 when both were written.
int writeChartsGallery(const QDir& out) {
    Motion::setEnabled(false);  // a picture shows where things end up
    // One pixel is enough for measuring: everything outside it is clipped, and only the returned
    // height matters.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    double height = 0;
    {
        QPainter p(&probe);
        // Measuring in one theme serves both, as the section heights in `paintPage` don't depend
        // on the theme.
        height = paintPage(p, Theme::night);
    }
    int status = 0;
    for (const Theme& t : {Theme::night, Theme::paper}) {
        const QImage img = renderPainted(QSize(pageWidth, int(std::ceil(height))), 2, [&](QPainter& p) { paintPage(p, t); },
                                         t.bg());
        const QString path = out.filePath(t.dark ? "gallery-charts-night.png" : "gallery-charts-paper.png");
        // A failed save is recorded but doesn't end the loop, so the other picture is still
        // attempted.
        if (img.save(path)) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "kit-gallery: cannot write %s\n", qPrintable(path));
            status = 1;
        }
    }
    return status;
}

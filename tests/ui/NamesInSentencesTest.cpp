// A name of another script set into one of the program's sentences keeps the sentence in its order: laid
// out as the interface lays out text, every character of the name stands between what comes before it and
// what comes after it, and the sentence reads left to right.
#include <gtest/gtest.h>

#include <QTextLayout>
#include <algorithm>
#include <limits>

#include "fmt/Fmt.h"
#include "records/Snapshot.h"
#include "state/AppLists.h"
#include "state/QuitRequest.h"
#include "state/QuitCard.h"
#include "state/Quitting.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/ImpactCircles.h"
#include "ui/pages/metric/MetricChartPanel.h"
#include "ui/pages/share/ShareCardView.h"
#include "ui/root/QuitModal.h"

namespace vt::ui {
namespace {

// Hebrew for "background data processing", Arabic for "the editor", and a Latin name, for contrast.
const std::string hebrew = "\u05e2\u05d9\u05d1\u05d5\u05d3-\u05e0\u05ea\u05d5\u05e0\u05d9\u05dd-\u05d1\u05e8\u05e7\u05e2";
const std::string arabic = "\u0627\u0644\u0645\u062d\u0631\u0631";
const std::string latin = "Firefox";

// Where `text` is drawn in one line of the interface's font: the leftmost and rightmost x of the
// characters from `from` for `length`, and of the whole line.
struct Span {
    double left = std::numeric_limits<double>::infinity(), right = -std::numeric_limits<double>::infinity();
};
Span drawnSpan(QTextLine& line, qsizetype from, qsizetype length) {
    Span s;
    for (qsizetype i = from; i < from + length; ++i) {
        // A character lies between the cursor before it and the cursor after it, whichever way it runs.
        for (int edge : {int(i), int(i + 1)}) {
            const double x = line.cursorToX(edge);
            s.left = std::min(s.left, x);
            s.right = std::max(s.right, x);
        }
    }
    return s;
}

// The sentence as laid out: what comes before the name lies left of all of it, and what comes after lies
// right of all of it.
std::string readsInOrder(const QString& sentence, const std::string& nameUtf8) {
    const QString name = QString::fromStdString(nameUtf8);
    const qsizetype at = sentence.indexOf(name);
    if (at < 0) return "the name is not in \"" + sentence.toStdString() + "\"";
    QTextLayout layout(sentence, Font::ui(13));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    const Span n = drawnSpan(line, at, name.size());
    // Direction marks take no room; words and figures around the name do.
    auto visible = [](QChar c) { return !c.isSpace() && c != QChar(0x200E) && c != QChar(0x2068) && c != QChar(0x2069); };
    for (qsizetype i = 0; i < sentence.size(); ++i) {
        if ((i >= at && i < at + name.size()) || !visible(sentence[i])) continue;
        const Span c = drawnSpan(line, i, 1);
        const bool before = i < at;
        if (before && c.right > n.left + 0.5)
            return "\"" + QString(sentence[i]).toStdString() + "\" before the name is drawn after it";
        if (!before && c.left < n.right - 0.5)
            return "\"" + QString(sentence[i]).toStdString() + "\" after the name is drawn before it";
    }
    return {};
}

AppUsage appNamed(const std::string& name) {
    AppUsage a;
    a.id = "proc:" + name;
    a.name = name;
    a.impact = 40;
    a.cpu = 18;
    a.memory = 92 * 1024;
    a.pids = {4100, 4101, 4102};
    return a;
}

TEST(NamesInSentences, KeepEverySentenceInOrder) {
    for (const std::string& name : {hebrew, arabic, latin}) {
        SCOPED_TRACE(name);
        const AppUsage app = appNamed(name);
        Snapshot s;
        s.cpu.cores = {0.5, 0.5};
        s.cpu.total = 0.5;
        s.apps = {app};
        // Two of its processes are another user's, which the card says stay running.
        for (int32_t pid : app.pids) {
            ProcessSample p;
            p.pid = pid;
            p.name = name;
            p.uid = pid == 4100 ? 1000 : 0;
            p.startTicks = 7;
            s.processes.push_back(p);
        }
        QuitRequest quit{app};
        for (int32_t pid : app.pids) quit.starts[pid] = 7;
        ShareCardView card;
        card.top = {AppHistory{app.id, name, 12, 30, {}}};
        MetricChartPanel chart(Metric::cpu);
        chart.setState(TimeSpan::day, {}, Date{}, s, 3, {{name, 18}});
        FlatButton mute{QString()};
        mute.setLabel(QStringLiteral("Mute "), QString::fromStdString(name), QStringLiteral(" today"));
        const std::pair<const char*, QString> sentences[] = {
            {"the headline", QString::fromStdString(apps::headline(s, true).detail)},
            {"a circle's help", Bubble::help(app)},
            {"the quit title", QString::fromStdString(quit.title())},
            {"the quit explanation", QuitModal::texts(quit, app.pids.size()).explanation},
            {"the toast of a quit", QString::fromStdString(quitting::plan(s, quit, false, 0, 0).toast)},
            {"the share card's list", ShareCardView::texts(card).apps.front()},
            {"the chart's readout", chart.readout().back()},
            {"a button with the name", mute.label()},
            {"what the quit leaves running", QString::fromStdString(quitting::card(s, quit, 1000, 1, {}, "/home/x").left)},
        };
        for (const auto& [what, sentence] : sentences) EXPECT_EQ(readsInOrder(sentence, name), "") << what;
    }
}

}  // namespace
}  // namespace vt::ui

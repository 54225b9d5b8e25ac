/*
 * Checks the pictures writeMenuBarShot puts on disk: the grid at the given path and the panel in
 * night and paper beside it. A fixture starts a model on fakes and delivers one sample before the
 * pictures are drawn, and the tests read the files back as images. Failures come back as a list of
 * strings, which is empty when all three are written.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "TraySamples.h"
#include "UiProbe.h"
#include "state/ModelFixture.h"
#include "ui/kit/Theme.h"
#include "ui/tray/MenuBarShot.h"

namespace vt::ui {
namespace {

struct ShotFixture {
    vt::test::ModelFixture f;
    vt::test::TempDir out;
    // Declared after `f`, which makes the model and so must be constructed first.
    Model& model = f.make();
    ShotFixture() {
        model.start();
        auto s = std::make_shared<Snapshot>(test::busySample());
        AppUsage a;
        a.id = "/usr/share/applications/firefox-esr.desktop";
        a.name = "Firefox ESR";
        a.cpu = 38;
        a.memory = 1'900'000'000;
        s->apps = {a};
        // Stamped from the fake clock that the tests also pass to writeMenuBarShot, so sample and
        // drawing share one time.
        s->time = f.clock.now();
        f.sampler.deliver(s);
    }
    QString path(const std::string& name) const { return QString::fromStdString(out / name); }
};

TEST(MenuBarShot, GridAndBothPanels) {
    ShotFixture t;
    EXPECT_FALSE(t.model.panelVisible());
    EXPECT_EQ(writeMenuBarShot(t.path("bar.png"), t.model, t.f.clock), QStringList());
    // The call itself turns the panel visible and leaves it so.
    EXPECT_TRUE(t.model.panelVisible());
    EXPECT_EQ(QImage(t.path("bar.png")).size(), QSize(1440, 392));
    const QImage night(t.path("bar-panel-night.png"));
    const QImage paper(t.path("bar-panel-paper.png"));
    ASSERT_FALSE(night.isNull());
    ASSERT_FALSE(paper.isNull());
    EXPECT_EQ(night.width(), 680);  // 340 points at two pixels each
    EXPECT_EQ(night.size(), paper.size());
    // The ground at the far left of the row of buttons' level is the panel's, in each theme.
    const QPoint ground(6, night.height() - 6);
    EXPECT_TRUE(test::near(night.pixelColor(ground), Theme::night.panel()));
    EXPECT_TRUE(test::near(paper.pixelColor(ground), Theme::paper.panel()));
}

// Each picture that cannot be written is said, with its path, and leaves no file.
TEST(MenuBarShot, PicturesThatCannotBeWrittenAreSaid) {
    ShotFixture t;
    const QString path = t.path("no-such-folder/bar.png");
    const QStringList problems = writeMenuBarShot(path, t.model, t.f.clock);
    ASSERT_EQ(problems.size(), 3) << problems.join('\n').toStdString();
    for (const QString& written : {path, panelShotPath(path, true), panelShotPath(path, false)}) {
        // The trailing " (" ends the match right after the path, so each file must have exactly
        // one entry of its own.
        EXPECT_EQ(problems.filter("could not write " + written + " (").size(), 1) << written.toStdString();
        EXPECT_FALSE(QFile::exists(written)) << written.toStdString();
    }
}

TEST(MenuBarShot, PathWithoutPngKeepsThePaperPanel) {
    // Every ".png" in the path is replaced, not just the ending.
    EXPECT_EQ(panelShotPath("/tmp/a.png.png", true), "/tmp/a-panel-night.png-panel-night.png");
    ShotFixture t;
    // With no ".png" to replace, all three pictures go to "shot", each over the one before; the
    // 680 width and paper ground show that the paper panel came last.
    writeMenuBarShot(t.path("shot"), t.model, t.f.clock);
    const QImage last(t.path("shot"));
    ASSERT_FALSE(last.isNull());
    EXPECT_EQ(last.width(), 680);
    EXPECT_TRUE(test::near(last.pixelColor(6, last.height() - 6), Theme::paper.panel()));
}

}  // namespace
}  // namespace vt::ui

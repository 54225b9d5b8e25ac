#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "TraySamples.h"
#include "support/TestSupport.h"
#include "ui/tray/StatusBar.h"

namespace vt::ui {
namespace {

// The committed picture of every item in every mode for the busy sample. Fonts, Qt and FreeType are
// pinned by the build, so the drawing is the same to the pixel; a change to it shows here and is
// reviewed by looking at both pictures.
TEST(StatusGrid, MatchesTheReviewedPicture) {
    const QImage written = StatusBar::itemGrid(test::busySample(), test::busyLive());
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(1440, 392));

    const QString golden = QString::fromStdString(vt::test::fixture("tray/status-items.png"));
    const QImage expected(golden);
    if (expected.isNull() ||
        written.convertToFormat(QImage::Format_ARGB32) != expected.convertToFormat(QImage::Format_ARGB32)) {
        const QString kept = QDir::temp().filePath("vantory-status-items.png");
        written.save(kept);
        ADD_FAILURE() << "the grid differs from " << golden.toStdString() << "; this run's picture is "
                      << kept.toStdString();
    }
}

}  // namespace
}  // namespace vt::ui

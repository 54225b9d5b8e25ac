/*
 * Checks the legend's static layout as plain geometry, then the painted widget against that same
 * geometry. Text widths measured with the legend's own style serve as the yardstick, so the checks
 * hold for whichever font is in use. The drawing test reuses the layout to find the pixels to
 * sample, in both palettes.
 */
#include <gtest/gtest.h>

#include "UiProbe.h"
#include "ui/kit/Theme.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Render.h"
#include "ui/pages/overview/LeanLegend.h"

namespace vt::ui {
namespace {

using test::at;
using test::near;
using test::sentinel;

TEST(LeanLegend, SwatchesKeepTheirSizeAtTheRightTheSentenceIsCut) {
    // A width of 0 yields the uncut layout, whose size gives the width where cutting begins.
    const LeanLegend::Layout ideal = LeanLegend::layout(0);
    const double sentence = idealTextSize(LeanLegend::sentence(), LeanLegend::style()).width();
    // Neither text is upper-cased: the widths are those of the words as written.
    EXPECT_EQ(LeanLegend::sentence(), "Colour: what it uses most");
    EXPECT_DOUBLE_EQ(ideal.sentence.width(), sentence);
    const char* names[] = {"CPU", "Memory", "GPU", "Disk", "Network"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(ideal.swatches[i].label.width(), idealTextSize(names[i], LeanLegend::style()).width());
    for (double width : {ideal.size.width(), 700.0, 300.0}) {
        SCOPED_TRACE(width);
        const LeanLegend::Layout l = LeanLegend::layout(width);
        EXPECT_NEAR(l.swatches[4].label.right(), width, 1e-9);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(l.swatches[i].metric, LeanLegend::metrics[i]);
            EXPECT_DOUBLE_EQ(l.swatches[i].dot.width(), 8);
            EXPECT_DOUBLE_EQ(l.swatches[i].label.left() - l.swatches[i].dot.right(), 5);
            EXPECT_DOUBLE_EQ(l.swatches[i].label.width(), ideal.swatches[i].label.width());
            // The first swatch has no left neighbour, and i - 1 would wrap around for an unsigned
            // 0.
            if (i) {
                EXPECT_DOUBLE_EQ(l.swatches[i].dot.left() - l.swatches[i - 1].label.right(), 10);
            }
        }
        // The sentence never runs into the least gap (10 + 8 + 10) before the swatches.
        EXPECT_LE(l.sentence.right() + 28, l.swatches[0].dot.left() + 1e-9);
        // Both sides are false at exactly the ideal width: the sentence is cut only below it.
        EXPECT_EQ(l.sentence.width() < sentence, width < ideal.size.width());
    }
}

TEST(LeanLegend, DotsInTheCirclesPastelsWithAnEdge) {
    LeanLegend legend;
    legend.resize(600, legend.sizeHint().height());
    const LeanLegend::Layout l = LeanLegend::layout(600);
    // Layout coordinates start at the row's own top, so sampling adds half of any spare height.
    const double top = (legend.height() - l.size.height()) / 2;
    for (const Theme& t : {Theme::night, Theme::paper}) {
        setTheme(&legend, t);
        const QImage img = renderWidget(&legend, 4, sentinel);
        for (const auto& s : l.swatches) {
            const QPointF c = s.dot.center() + QPointF(0, top);
            EXPECT_TRUE(near(at(img, c.x(), c.y()), Theme::pastel(s.metric))) << int(s.metric);
            // Just 0.2 inside the dot's left end lies the rim, where blending calls for a looser
            // match.
            EXPECT_TRUE(near(at(img, s.dot.left() + 0.2, c.y()), t.edge(), 40)) << int(s.metric);
        }
    }
}

}  // namespace
}  // namespace vt::ui
